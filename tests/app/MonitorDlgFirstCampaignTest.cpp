// The first TTFF campaign of a new user, as the window runs it against the
// simulated receiver: no family chosen, no documents folder yet, the
// receiver's start-up texts gone out before OPEN. The campaign must find the
// family before its first reset, make the folder, count each run once
// (title, status line and table alike), say what was tested in its files, and
// find a reset not obeyed in seconds.

#include <unistd.h>

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "SimulatorChild.h"
#include "app/CMonitorDlg.h"
#include "pages/CRawDataPage.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/CDialogBuilder.h"
#include "platform/qt/DocumentsFolder.h"
#include "res/resource.h"
#include "tests/CsvRecords.h"

namespace {

#ifdef QUENVAR_SIM_BINARY

// The window on one simulated receiver, the family on Auto (nothing
// remembered for the port), the documents folder not made yet.
class FirstCampaign {
public:
    explicit FirstCampaign(std::vector<std::string> simArgs) : sim(std::move(simArgs)) {
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                  QStringLiteral("quenvar"))
            .clear();
        documents = home.filePath(QStringLiteral("Documents"));
        SetDocumentsFolder(documents);
        if (sim.SlavePath().empty() || !table.AddExplicit(1, sim.SlavePath())) {
            return;
        }
        // The receiver's start-up texts go out while nobody listens.
        Pump(300);
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        c->portCombo->setCurrentIndex(c->portCombo->findText("COM1"));
    }
    ~FirstCampaign() {
        dlg.reset();
        SetDocumentsFolder(QString());
    }

    bool Open() {
        c->openButton->click();
        return c->openButton->text() == "CLOSE";
    }
    QPushButton* LogButton() const {
        auto* raw = dlg->findChild<CRawDataPage*>();
        return qobject_cast<QPushButton*>(CDialogBuilder::Find(raw, IDC_LOG_BUTTON));
    }
    void StartCampaign(ResetKind reset, int runs, double timeout) {
        c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
        CTtffPage& page = dlg->TtffPage();
        page.ResetCombo()->setCurrentIndex(static_cast<int>(reset));
        page.RunsBox()->setValue(runs);
        page.TimeoutBox()->setValue(timeout);
        page.PauseBox()->setValue(0.1);
        page.StartButton()->click();
    }
    bool WaitForEnd(int ms) {
        return WaitUntil([&] { return dlg->TtffPage().StartButton()->text() == "Start"; }, ms);
    }
    // The commands the log records as sent, in order.
    QStringList SentInLog() const {
        const QStringList logs = QDir(documents).entryList({"GPSLogFile_*.txt"});
        if (logs.size() != 1) {
            return {QStringLiteral("%1 logs").arg(logs.size())};
        }
        QFile file(QDir(documents).filePath(logs[0]));
        if (!file.open(QIODevice::ReadOnly)) {
            return {QStringLiteral("log unreadable")};
        }
        const QRegularExpression marker(QStringLiteral(R"(^# \d\d:\d\d:\d\d\.\d\d\d sent (.*)\r$)"),
                                        QRegularExpression::MultilineOption);
        QStringList sent;
        for (auto it = marker.globalMatch(QString::fromLatin1(file.readAll())); it.hasNext();) {
            sent << it.next().captured(1);
        }
        return sent;
    }

    QTemporaryDir home;
    QString documents;
    SimulatorChild sim;
    CPortTable table;
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
};

struct FamilyCase {
    const char* word;  // --family of the simulator
    const char* name;  // as the window names the family
    const char* coldReset;
};

class FirstCampaignFamilyTest : public testing::TestWithParam<FamilyCase> {};

TEST_P(FirstCampaignFamilyTest, FindsTheFamilyMakesTheFolderAndEveryRunFixes) {
    const FamilyCase& f = GetParam();
    FirstCampaign w({"--speed", "50", "--seed", "11", "--family", f.word});
    ASSERT_TRUE(w.dlg);
    ASSERT_FALSE(QFileInfo::exists(w.documents));
    ASSERT_FALSE(w.dlg->DetectedFamily().has_value());
    ASSERT_TRUE(w.Open());
    // The campaign is started, and the log with it, before the receiver has
    // sent a sentence.
    constexpr int kRuns = 3;
    w.StartCampaign(ResetKind::Cold, kRuns, 5.0);
    ASSERT_EQ(w.dlg->TtffPage().StartButton()->text(), "Stop")
        << w.messages.Texts().join('|').toStdString();
    EXPECT_TRUE(QFileInfo(w.documents).isDir()) << "the campaign made the folder";
    w.LogButton()->click();
    ASSERT_EQ(w.LogButton()->text(), "Stop");
    ASSERT_TRUE(w.WaitForEnd(60000)) << w.dlg->TtffPage().ProgressText().toStdString();
    EXPECT_EQ(w.dlg->TtffPage().ProgressText(), "Campaign complete");
    EXPECT_EQ(w.dlg->DetectedFamily().has_value(), true);
    QTableWidget* table = w.dlg->TtffPage().Table();
    ASSERT_EQ(table->rowCount(), kRuns);
    for (int r = 0; r < kRuns; ++r) {
        EXPECT_EQ(table->item(r, 9)->text(), "fixed") << "run " << r + 1;
        // A cold start of the simulator: 38 to 42 receiver seconds.
        EXPECT_GE(table->item(r, 4)->text().toDouble(), 35.0) << "run " << r + 1;
    }
    w.LogButton()->click();

    // The family's own cold reset on every run (the campaign asked the
    // receiver before its first reset, before the log was started); never a
    // SiRF reset.
    QStringList expected;
    for (int r = 0; r < kRuns; ++r) {
        expected << QStringLiteral("Cold reset (%1): %2").arg(f.name, f.coldReset);
    }
    EXPECT_EQ(w.SentInLog().join('|').toStdString(), expected.join('|').toStdString());

    // The runs' file in the folder made for it, saying what was tested.
    const std::string csvPath = w.dlg->TtffCsv().Path();
    ASSERT_EQ(csvPath.rfind(w.documents.toStdString() + "/TTFF_", 0), 0u) << csvPath;
    QFile csvFile(QString::fromStdString(csvPath));
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    const auto rows = ParseCsv(csvFile.readAll().toStdString());
    ASSERT_EQ(rows.size(), kRuns + 1u);
    const std::vector<std::string>& header = rows[0];
    auto column = [&](const std::string& name) {
        const auto it = std::find(header.begin(), header.end(), name);
        return it == header.end() ? -1 : static_cast<int>(it - header.begin());
    };
    EXPECT_EQ(column("port"), 0) << "the columns of old keep their places";
    EXPECT_EQ(column("reason"), 13);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        ASSERT_EQ(row.size(), header.size());
        auto at = [&](const std::string& name) { return row[static_cast<std::size_t>(column(name))]; };
        EXPECT_EQ(at("program").rfind("Quenvar ", 0), 0u) << at("program");
        EXPECT_FALSE(at("host").empty());
        EXPECT_EQ(at("com_name"), "COM1");
        EXPECT_EQ(at("device"), w.sim.SlavePath());
        EXPECT_EQ(at("by_id"), "") << "a pseudo-terminal has no by-id name";
        EXPECT_EQ(at("family"), f.name);
        EXPECT_EQ(at("family_source"), "detected");
        EXPECT_FALSE(at("versions").empty()) << "the receiver's version texts";
        EXPECT_EQ(at("baud"), "9600");
        EXPECT_EQ(at("command"), f.coldReset);
        EXPECT_EQ(at("timeout_s"), "5");
        EXPECT_EQ(at("pause_s"), "0.1");
    }

    // The export carries the same, read back through a JSON parser.
    w.dlg->TtffPage().ExportButton()->click();
    QFile jsonFile(QString::fromStdString(csvPath.substr(0, csvPath.size() - 4) + ".json"));
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(jsonFile.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray runs = doc["campaigns"][0]["runs"].toArray();
    ASSERT_EQ(runs.size(), kRuns);
    for (const QJsonValue& run : runs) {
        EXPECT_EQ(run["family"].toString(), f.name);
        EXPECT_EQ(run["family_source"].toString(), "detected");
        EXPECT_EQ(run["com_name"].toString(), "COM1");
        EXPECT_EQ(run["device"].toString().toStdString(), w.sim.SlavePath());
        EXPECT_EQ(run["baud"].toInt(), 9600);
        EXPECT_EQ(run["command"].toString(), f.coldReset);
        EXPECT_DOUBLE_EQ(run["timeout_s"].toDouble(), 5.0);
        EXPECT_DOUBLE_EQ(run["pause_s"].toDouble(), 0.1);
        EXPECT_FALSE(run["versions"].toArray().isEmpty());
        EXPECT_TRUE(run["program"].toString().startsWith("Quenvar "));
        EXPECT_FALSE(run["host"].toString().isEmpty());
    }
    EXPECT_TRUE(w.messages.Texts().isEmpty()) << w.messages.Texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Families, FirstCampaignFamilyTest,
                         testing::Values(FamilyCase{"mtk", "MediaTek", "$PMTK103*30"},
                                         FamilyCase{"ublox", "u-blox",
                                                    "B5 62 06 04 04 00 FF FF 02 00 0E 61"}),
                         [](const testing::TestParamInfo<FamilyCase>& info) {
                             return std::string(info.param.word);
                         });

// A receiver that ignores every reset keeps its fix: the first run fails
// within seconds, saying so, and the campaign stops there.
TEST(FirstCampaignTest, AResetNotObeyedFailsTheFirstRunAndStopsTheCampaign) {
    FirstCampaign w({"--seed", "12", "--family", "mtk", "--ignore-resets"});
    ASSERT_TRUE(w.dlg);
    ASSERT_TRUE(w.Open());
    // Its fix first (it powers up as after a hot start), and its family.
    ASSERT_TRUE(WaitUntil([&] { return w.dlg->IsFixed() && w.dlg->DetectedFamily(); }, 15000));
    QElapsedTimer timer;
    timer.start();
    w.StartCampaign(ResetKind::Cold, 5, 300.0);
    ASSERT_TRUE(w.WaitForEnd(20000)) << w.dlg->TtffPage().ProgressText().toStdString();
    EXPECT_LT(timer.elapsed(), 15000);
    const std::string reason = "reset not obeyed (MediaTek command sent; the receiver kept its fix)";
    ASSERT_EQ(w.dlg->TtffCampaign().Runs().size(), 1u);
    const TtffRun& run = w.dlg->TtffCampaign().Runs()[0];
    EXPECT_EQ(run.result, RunResult::Failed);
    EXPECT_EQ(run.reason, reason);
    EXPECT_EQ(w.dlg->TtffPage().ProgressText().toStdString(),
              "Campaign stopped after run 1 of 5: " + reason);
    EXPECT_EQ(w.dlg->TtffPage().Table()->item(0, 9)->text().toStdString(), "failed: " + reason);
    EXPECT_EQ(w.dlg->StatusLine().TtffText().toStdString(), "Cold reset: failed, " + reason);
}

// A receiver that never tells its family: the campaign waits 2 s for it, then
// sends the SiRF resets, and says so while a run is open.
TEST(FirstCampaignTest, NothingIdentifiedMeansSirfAssumedAndSaid) {
    FirstCampaign w({"--speed", "5", "--seed", "13", "--mask", "90"});
    ASSERT_TRUE(w.dlg);
    ASSERT_TRUE(w.Open());
    w.StartCampaign(ResetKind::Cold, 2, 300.0);
    EXPECT_TRUE(w.dlg->TtffPage().ProgressText().contains("identifying the receiver"))
        << w.dlg->TtffPage().ProgressText().toStdString();
    Pump(1000);
    EXPECT_FALSE(w.dlg->TtffCampaign().Meter().Running()) << "the reset went before 2 s";
    ASSERT_TRUE(WaitUntil([&] { return w.dlg->TtffCampaign().Meter().Running(); }, 3000));
    ASSERT_TRUE(WaitUntil([&] {
        return w.dlg->StatusLine().FieldText("family") == "SiRF assumed: not identified";
    }));
    EXPECT_TRUE(w.dlg->TtffPage().ProgressText().endsWith("; SiRF assumed: not identified"))
        << w.dlg->TtffPage().ProgressText().toStdString();
    w.dlg->TtffPage().StartButton()->click();  // Stop
    EXPECT_EQ(w.dlg->StatusLine().FieldText("family"), "");
}

// The title's count, the status line's "(N RMC)" and the table's RMC column
// are one number: the title's, restarted 500 ms after the campaign's reset.
struct CountCase {
    const char* legend;
    const char* speed;
    ResetKind reset;
};

class OneCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(OneCountTest, TitleStatusLineAndTableAgree) {
    const CountCase& k = GetParam();
    FirstCampaign w({"--speed", k.speed, "--seed", "14"});
    ASSERT_TRUE(w.dlg);
    w.dlg->SetCommandLineFamily(ReceiverFamily::Sirf);
    ASSERT_TRUE(w.Open());
    // The old fix first, so that the reset has something to take away.
    ASSERT_TRUE(WaitUntil([&] { return w.dlg->IsFixed(); }, 15000));
    w.StartCampaign(k.reset, 1, 120.0);
    ASSERT_TRUE(w.WaitForEnd(90000)) << w.dlg->TtffPage().ProgressText().toStdString();
    ASSERT_EQ(w.dlg->TtffCampaign().Runs().size(), 1u);
    const TtffRun& run = w.dlg->TtffCampaign().Runs()[0];
    ASSERT_EQ(run.result, RunResult::Fixed) << k.legend;
    const QRegularExpression title(QStringLiteral(R"(^Quenvar   TTFF : (\d+)$)"));
    const auto t = title.match(w.dlg->windowTitle());
    ASSERT_TRUE(t.hasMatch()) << w.dlg->windowTitle().toStdString();
    const QRegularExpression status(QStringLiteral(R"(^Fixed after [0-9.]+ s \((\d+) RMC\)$)"));
    const auto s = status.match(w.dlg->StatusLine().TtffText());
    ASSERT_TRUE(s.hasMatch()) << w.dlg->StatusLine().TtffText().toStdString();
    const QString tableCount = w.dlg->TtffPage().Table()->item(0, 5)->text();
    EXPECT_EQ(t.captured(1), s.captured(1)) << k.legend;
    EXPECT_EQ(t.captured(1), tableCount) << k.legend;
    EXPECT_EQ(t.captured(1).toInt(), run.rmcCount) << k.legend;
    EXPECT_GE(run.rmcCount, 1) << k.legend;
    // The fix stops the count: the title stands after it.
    Pump(1500);
    EXPECT_EQ(w.dlg->windowTitle(), t.captured(0)) << k.legend;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OneCountTest,
    testing::Values(CountCase{"a cold run, 50 times faster", "50", ResetKind::Cold},
                    CountCase{"a hot run at the receiver's own pace", "1", ResetKind::Hot}),
    [](const testing::TestParamInfo<CountCase>& info) {
        return std::string(info.param.reset == ResetKind::Cold ? "Cold" : "Hot");
    });

#endif

}  // namespace
