// The Compare tab against two simulators of one sky on real pseudo-terminals,
// the second 3 dB weaker: its figures, and a simultaneous campaign on the
// TTFF tab.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QChart>
#include <QComboBox>
#include <QLegend>
#include <QLegendMarker>
#include <QValueAxis>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include "AppTestSupport.h"
#include "app/CCompareReceivers.h"
#include "app/CMonitorDlg.h"
#include "pages/CComparePage.h"
#include "pages/CTtffPage.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/DocumentsFolder.h"
#include "report/TtffJsonReader.h"
#include "CsvRecords.h"

namespace {

#ifdef QUENVAR_SIM_BINARY

class MonitorDlgCompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folderTemplate[] = "/tmp/quenvar-i26-compare-XXXXXX";
        ASSERT_NE(mkdtemp(folderTemplate), nullptr);
        folder = folderTemplate;
        SetDocumentsFolder(QString::fromStdString(folder));
        // One sky (seed and start time), cold starts a tenth as long (4 s).
        const std::vector<std::string> common = {"--seed", "21", "--time", "2025-03-01T08:00:00",
                                                 "--gnss", "gps,galileo", "--nmea", "4.11",
                                                 "--ttff-scale", "0.1"};
        StartSim("ref", common);
        std::vector<std::string> weak = common;
        weak.insert(weak.end(), {"--cn0-offset", "-3"});
        StartSim("weak", weak);
        ASSERT_TRUE(table.AddExplicit(1, folder + "/ref"));
        ASSERT_TRUE(table.AddExplicit(2, folder + "/weak"));
        ASSERT_NO_FATAL_FAILURE(MoreSims(common));
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        c->portCombo->setCurrentIndex(c->portCombo->findText("COM1"));
        c->openButton->click();
        ASSERT_EQ(c->openButton->text(), "CLOSE");
    }
    // Simulators beside the two, started before the window.
    virtual void MoreSims(const std::vector<std::string>& /*common*/) {}
    void TearDown() override {
        dlg.reset();
        SetDocumentsFolder(QString());
        for (const pid_t pid : sims) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    void StartSim(const std::string& name, const std::vector<std::string>& args) {
        const std::string link = folder + "/" + name;
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            std::vector<std::string> all = {QUENVAR_SIM_BINARY, "--link", link};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(QUENVAR_SIM_BINARY, argv.data());
            _exit(127);
        }
        sims.push_back(pid);
        ASSERT_TRUE(WaitUntil([&] { return access(link.c_str(), F_OK) == 0; }, 30000));
    }
    // COM2 added on the Compare tab as a SiRF receiver at 9600 baud.
    void AddWeak() {
        c->pageTab->setCurrentIndex(CMonitorDlg::kCompareTab);
        CComparePage& page = dlg->ComparePage();
        ASSERT_TRUE(page.isVisible());
        EXPECT_EQ(c->pageTab->tabText(CMonitorDlg::kCompareTab), "Compare");
        page.PortCombo()->setCurrentIndex(page.PortCombo()->findText("COM2"));
        page.FamilyCombo()->setCurrentIndex(page.FamilyCombo()->findText("SiRF"));
        page.SpeedCombo()->setCurrentIndex(page.SpeedCombo()->findText("9600"));
        page.AddButton()->click();
        ASSERT_EQ(dlg->CompareReceivers().Added(), 1) << messages.Texts().join('|').toStdString();
    }

    std::string folder;
    std::vector<pid_t> sims;
    CPortTable table;
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
};

// A receiver of the Compare tab is this program's: the top row says so at
// OPEN, and describes the port as held, never as free.
TEST_F(MonitorDlgCompareTest, TheTopRowSaysAPortIsTheCompareTabsReceiver) {
    ASSERT_NO_FATAL_FAILURE(AddWeak());
    c->openButton->click();  // CLOSE
    ASSERT_EQ(c->openButton->text(), "OPEN");
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    const std::string held = folder + "/weak, pseudo-terminal: held by the Compare tab";
    EXPECT_EQ(dlg->StatusLine().PortText().toStdString(), "COM2 " + held);
    EXPECT_EQ(c->portCombo->itemData(c->portCombo->currentIndex(), Qt::ToolTipRole)
                  .toString()
                  .toStdString(),
              held);
    messages.Clear();
    c->openButton->click();
    EXPECT_EQ(c->openButton->text(), "OPEN");
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Error : COM2 is one of the Compare tab's receivers!!")});
    EXPECT_EQ(dlg->CompareReceivers().Added(), 1);
    // The top row's own port is described as before.
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM1"));
    EXPECT_EQ(dlg->StatusLine().PortText().toStdString(),
              "COM1 " + folder + "/ref, pseudo-terminal: free");
}

// The weak receiver reads 3 dB below the top row's, overall and satellite by
// satellite, and each satellite's difference shows in the table.
TEST_F(MonitorDlgCompareTest, AReceiverThreeDbWeakerReadsThreeDbBelowTheReference) {
    ASSERT_NO_FATAL_FAILURE(AddWeak());
    CCompareReceivers& compare = dlg->CompareReceivers();
    ASSERT_TRUE(WaitUntil([&] { return compare.Overall(1).count >= 10; }, 20000))
        << dlg->ComparePage().StatsText().toStdString();
    Pump(3000);  // a few seconds more of comparing
    const Cn0Stats overall = compare.Overall(1);
    EXPECT_NEAR(overall.mean, -3.0, 0.5) << dlg->ComparePage().StatsText().toStdString();
    EXPECT_NEAR(overall.median, -3.0, 0.5);
    const QString stats = dlg->ComparePage().StatsText();
    EXPECT_TRUE(stats.contains(QStringLiteral("COM2 against COM1 over "))) << stats.toStdString();
    EXPECT_TRUE(stats.contains(QStringLiteral("overall: mean -3.0 dB"))) << stats.toStdString();
    EXPECT_TRUE(dlg->ComparePage().ReceiversText().startsWith(QStringLiteral("COM1 (reference)")))
        << dlg->ComparePage().ReceiversText().toStdString();
    EXPECT_TRUE(dlg->ComparePage().FixesText().startsWith(QStringLiteral("COM2: ")))
        << dlg->ComparePage().FixesText().toStdString();

    QTableWidget* t = dlg->ComparePage().Table();
    ASSERT_GE(t->columnCount(), 8);
    EXPECT_EQ(t->horizontalHeaderItem(4)->text(), "COM1");
    EXPECT_EQ(t->horizontalHeaderItem(5)->text(), "COM2");
    EXPECT_EQ(t->horizontalHeaderItem(7)->text(), "Mark");
    int minusThree = 0;
    for (int r = 0; r < t->rowCount(); ++r) {
        minusThree += t->item(r, 6)->text() == QStringLiteral("-3.0") ? 1 : 0;
    }
    EXPECT_GE(minusThree, 5);

    // A satellite picked draws its C/N0 for both and the mean difference.
    t->selectRow(0);
    compare.Refresh();
    EXPECT_FALSE(dlg->ComparePage().Picked().isEmpty());
    EXPECT_EQ(dlg->ComparePage().ChartLines(), 3);

    // The weak one as the reference: the top row's reads 3 dB above it.
    dlg->ComparePage().ReferenceCombo()->setCurrentIndex(1);
    ASSERT_EQ(compare.Reference(), 1);
    ASSERT_TRUE(WaitUntil([&] { return compare.Overall(0).count >= 10; }, 20000));
    EXPECT_NEAR(compare.Overall(0).mean, 3.0, 0.5);

    if (const char* dir = std::getenv("QUENVAR_SCREENSHOT_DIR")) {
        dlg->ComparePage().ReferenceCombo()->setCurrentIndex(0);
        WaitUntil([&] { return compare.Overall(1).count >= 10; }, 20000);
        dlg->setStyle(QStyleFactory::create("fusion"));
        dlg->showNormal();
        dlg->resize(800, 480);
        WaitUntil([&] { return dlg->size() == QSize(800, 480); });
        t->selectRow(2);
        Pump(3000);
        dlg->grab().save(QString::fromUtf8(dir) + "/compare-800x480.png");
        dlg->resize(480, 272);
        WaitUntil([&] { return dlg->size() == QSize(480, 272); });
        Pump(1500);
        dlg->grab().save(QString::fromUtf8(dir) + "/compare-480x272.png");
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

// A campaign started on the TTFF tab resets both receivers together and
// records each one's TTFF in every run.
TEST_F(MonitorDlgCompareTest, ASimultaneousColdCampaignRecordsBothReceiversEachRun) {
    ASSERT_NO_FATAL_FAILURE(AddWeak());
    c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg->TtffPage();
    page.ResetCombo()->setCurrentIndex(static_cast<int>(ResetKind::Cold));
    page.RunsBox()->setValue(2);
    page.TimeoutBox()->setValue(30.0);
    page.PauseBox()->setValue(0.5);
    page.StartButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 60000))
        << page.ProgressText().toStdString();
    const std::vector<TtffRun>& top = dlg->TtffCampaign().Runs();
    const std::vector<TtffRun>& weak = dlg->CompareReceivers().Runs(0);
    // The weak one's last fix may come a poll of its session after the top
    // row's, which ended the tab's campaign.
    ASSERT_TRUE(WaitUntil([&] { return weak.size() == 2u; }, 5000)) << page.OthersText().toStdString();
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(weak.size(), 2u) << page.OthersText().toStdString();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(top[i].result, RunResult::Fixed) << i;
        EXPECT_EQ(weak[i].result, RunResult::Fixed) << i;
        EXPECT_EQ(weak[i].number, top[i].number);
        // Reset together: within the time the top row takes to say what it is.
        EXPECT_LE(std::llabs(weak[i].startUnixMs - top[i].startUnixMs), 2500) << i;
        // Cold starts a tenth as long: 3.7 to 4.2 s (receiver time 4 s).
        EXPECT_NEAR(weak[i].receiverSeconds, 4.0, 1.0) << i;
        EXPECT_NEAR(top[i].receiverSeconds, 4.0, 1.0) << i;
    }
    const QString others = page.OthersText();
    EXPECT_TRUE(others.contains(QStringLiteral("COM1: 2 runs, 2 fixed"))) << others.toStdString();
    EXPECT_TRUE(others.contains(QStringLiteral("COM2: 2 runs, 2 fixed, median ")))
        << others.toStdString();
    EXPECT_TRUE(others.contains(QStringLiteral("; against COM1: 2 pairs, median ")))
        << others.toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

// Satellites picked in the table each get a line per receiver, told apart
// by their style, named once in the legend with the receivers; the axes run
// on round steps.
TEST_F(MonitorDlgCompareTest, SeveralPickedSatellitesAreDrawnForEveryReceiverWithALegend) {
    ASSERT_NO_FATAL_FAILURE(AddWeak());
    CCompareReceivers& compare = dlg->CompareReceivers();
    CComparePage& page = dlg->ComparePage();
    ASSERT_TRUE(WaitUntil([&] { return page.Table()->rowCount() >= 3; }, 20000));
    Pump(2500);  // a few seconds of history
    page.Table()->selectRow(0);
    page.Table()->selectRow(2);
    compare.Refresh();
    ASSERT_EQ(page.Picked().size(), 2) << page.Picked().join('|').toStdString();
    // Two satellites for each of two receivers, and COM2's mean difference.
    EXPECT_EQ(page.ChartLines(), 5);
    QStringList legend;
    for (QLegendMarker* marker : page.Chart()->legend()->markers()) {
        if (!marker->label().isEmpty()) {
            legend << marker->label();
        } else {
            EXPECT_FALSE(marker->isVisible()) << "a line of its own in the legend";
        }
    }
    ASSERT_EQ(legend.size(), 5) << legend.join('|').toStdString();
    EXPECT_EQ(legend[0], "COM1");
    EXPECT_EQ(legend[1], "COM2");
    EXPECT_EQ(legend[4], QStringLiteral("\u0394"));
    for (QValueAxis* axis : {page.Cn0Axis(), page.DeltaAxis()}) {
        const double step = axis->tickInterval();
        EXPECT_TRUE(step == 1.0 || step == 2.0 || step == 5.0 || step == 10.0) << step;
        EXPECT_NEAR(std::remainder(axis->min(), step), 0.0, 1e-9) << axis->min();
        EXPECT_NEAR(std::remainder(axis->max(), step), 0.0, 1e-9) << axis->max();
    }
    EXPECT_LE(page.DeltaAxis()->min(), -3.0);
    // A click again lets a satellite go.
    QTableWidget* t = page.Table();
    const QString first = page.Picked()[0];
    int row = -1;
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() + ' ' + t->item(r, 1)->text() + ' ' + t->item(r, 2)->text() ==
            first) {
            row = r;
        }
    }
    ASSERT_GE(row, 0);
    t->scrollToItem(t->item(row, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualRect(t->model()->index(row, 0)).center());
    compare.Refresh();
    EXPECT_EQ(page.Picked().size(), 1) << "one left";
    EXPECT_FALSE(page.Picked().contains(first));
    EXPECT_EQ(page.Picked().size(), 1);
    EXPECT_EQ(page.ChartLines(), 3);
}

// A third receiver, MediaTek, whose device goes away at its sixth second
// for three seconds.
class MonitorDlgCompareReopenTest : public MonitorDlgCompareTest {
protected:
    void MoreSims(const std::vector<std::string>& common) override {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--family", "mtk", "--unplug-at", "6", "--unplug-for", "3"});
        StartSim("plug", args);
        ASSERT_TRUE(table.AddExplicit(3, folder + "/plug"));
    }
    static QSettings Settings() {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                         QStringLiteral("quenvar"));
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The one file in the folder named prefix*suffix, empty when none.
    std::vector<std::string> Files(const std::string& prefix, const std::string& suffix) const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                found.push_back(e.path().string());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// An added receiver as the top row's: its family and speed remembered for
// it, its log (the top row's naming and header) with every line and the
// marker lines of its own family's reset and of its reopen after the device
// came back, its runs in the campaign's CSV with the reference columns, and
// its JSON export of its own beside the top row's.
TEST_F(MonitorDlgCompareReopenTest, AnAddedReceiverLogsIsReopenedAndIsInTheCampaignFiles) {
    Settings().clear();
    c->pageTab->setCurrentIndex(CMonitorDlg::kCompareTab);
    CComparePage& page = dlg->ComparePage();
    CCompareReceivers& compare = dlg->CompareReceivers();

    // Chosen for COM3, kept for it alone: COM2 shows the defaults, COM3
    // its choice again.
    page.PortCombo()->setCurrentIndex(page.PortCombo()->findText("COM3"));
    page.FamilyCombo()->setCurrentIndex(page.FamilyCombo()->findText("MediaTek"));
    page.SpeedCombo()->setCurrentIndex(page.SpeedCombo()->findText("9600"));
    // Named once in the file: the path's slashes are its separators.
    const QString key = QString::fromStdString(folder + "/plug").mid(1);
    EXPECT_EQ(Settings().value("receivers/" + key + "/receiver").toString(), "mtk");
    page.PortCombo()->setCurrentIndex(page.PortCombo()->findText("COM2"));
    EXPECT_EQ(page.FamilyCombo()->currentText(), "Auto");
    page.PortCombo()->setCurrentIndex(page.PortCombo()->findText("COM3"));
    EXPECT_EQ(page.FamilyCombo()->currentText(), "MediaTek");
    EXPECT_EQ(page.SpeedCombo()->currentText(), "9600");

    page.AddButton()->click();
    ASSERT_EQ(compare.Added(), 1) << messages.Texts().join('|').toStdString();
    QTableWidgetItem* log = page.ReceiverTable()->item(1, 2);
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(log->flags() & Qt::ItemIsUserCheckable);
    log->setCheckState(Qt::Checked);
    const std::string logPath = compare.LogPath(0).toStdString();
    ASSERT_EQ(logPath.rfind(folder + "/GPSLogFile_", 0), 0u) << logPath;

    // Gone, then back: the state says so, and the log has the marker line
    // followed by the receiver's lines again.
    ASSERT_TRUE(WaitUntil([&] { return page.ReceiversText().contains("COM3: device gone"); },
                          20000))
        << page.ReceiversText().toStdString();
    const std::string marker = " reopened COM3 (" + folder + "/plug)\r\n";
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string text = Read(logPath);
            const std::size_t at = text.find(marker);
            return at != std::string::npos && text.find("\r\n$G", at) != std::string::npos;
        },
        20000))
        << Read(logPath);
    EXPECT_TRUE(page.ReceiversText().contains("COM3: ready, MediaTek (chosen), 9600 baud"))
        << page.ReceiversText().toStdString();

    // A campaign of one cold start: COM3 gets MediaTek's command.
    c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& ttff = dlg->TtffPage();
    ttff.ResetCombo()->setCurrentIndex(static_cast<int>(ResetKind::Cold));
    ttff.RunsBox()->setValue(1);
    ttff.TimeoutBox()->setValue(30.0);
    ttff.PauseBox()->setValue(0.5);
    ttff.StartButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return ttff.StartButton()->text() == "Start"; }, 60000))
        << ttff.ProgressText().toStdString();
    const std::vector<TtffRun>& runs = compare.Runs(0);
    ASSERT_TRUE(WaitUntil([&] { return runs.size() == 1u; }, 5000));
    ASSERT_EQ(runs[0].result, RunResult::Fixed) << runs[0].reason;

    // The log: the header as the top row's, the lines, both markers.
    const std::string text = Read(logPath);
    const std::string header = text.substr(0, text.find('\n') + 1);
    EXPECT_NE(header.find(" COM3 " + folder + "/plug 9600 baud, MediaTek (chosen)"),
              std::string::npos)
        << header;
    const std::size_t reset = text.find(" sent Cold reset (MediaTek): $PMTK103*30\r\n");
    EXPECT_NE(reset, std::string::npos) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    EXPECT_LT(text.find(marker), reset);
    EXPECT_NE(text.find("RMC,", reset), std::string::npos) << "lines after the reset";

    // The CSV: COM3's run with its difference from COM1's; COM1's own
    // columns empty there.
    const std::vector<std::string> csvs = Files("TTFF_", "_Cold.csv");
    ASSERT_EQ(csvs.size(), 1u);
    const auto rows = ParseCsv(Read(csvs[0]));
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string>& h = rows[0];
    ASSERT_GE(h.size(), 3u);
    EXPECT_EQ(h[0], "port");
    EXPECT_EQ(std::vector<std::string>(h.end() - 3, h.end()),
              (std::vector<std::string>{"reference", "reference_ttff_s", "ttff_difference_s"}));
    const std::size_t n = h.size();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), n) << r;
        if (rows[r][0] == "COM1") {
            EXPECT_EQ(rows[r][n - 3], "") << "the reference's own row";
        } else {
            EXPECT_EQ(rows[r][0], "COM3");
            EXPECT_EQ(rows[r][n - 3], "COM1");
            const double ttff = std::stod(rows[r][5]);
            const double ref = std::stod(rows[r][n - 2]);
            EXPECT_NEAR(std::stod(rows[r][n - 1]), ttff - ref, 0.0015);
        }
    }

    // Export: a file per receiver, each read back alone.
    ttff.ExportButton()->click();
    const std::vector<std::string> jsons = Files("TTFF_", ".json");
    ASSERT_EQ(jsons.size(), 2u) << ttff.ProgressText().toStdString();
    EXPECT_NE(jsons[1].find("_Cold_COM3.json"), std::string::npos) << jsons[1];
    for (const std::string& json : jsons) {
        std::vector<TtffRun> read;
        std::string port;
        std::string error;
        ASSERT_TRUE(ReadTtffJson(Read(json), read, port, error)) << json << ": " << error;
        EXPECT_EQ(port, json == jsons[1] ? "COM3" : "COM1");
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].result, RunResult::Fixed);
    }
    EXPECT_NE(Read(jsons[1]).find("\"reference\":\"COM1\""), std::string::npos);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    Settings().clear();
}

// A third receiver of the same sky whose UTC is 29 minutes behind the
// reference's (set to another time): its epochs never meet the reference's
// time stamps. The tab says so, compares it as its epochs arrive, and its
// satellites fill the table.
class MonitorDlgCompareClockTest : public MonitorDlgCompareTest {
protected:
    void MoreSims(const std::vector<std::string>& common) override {
        std::vector<std::string> args = common;
        args[3] = "2025-03-01T07:31:00";  // after "--time"
        StartSim("late", args);
        ASSERT_TRUE(table.AddExplicit(3, folder + "/late"));
    }
};

TEST_F(MonitorDlgCompareClockTest, AReceiverWhoseUtcIsBehindIsSaidAndCompared) {
    c->pageTab->setCurrentIndex(CMonitorDlg::kCompareTab);
    CComparePage& page = dlg->ComparePage();
    page.PortCombo()->setCurrentIndex(page.PortCombo()->findText("COM3"));
    page.FamilyCombo()->setCurrentIndex(page.FamilyCombo()->findText("SiRF"));
    page.SpeedCombo()->setCurrentIndex(page.SpeedCombo()->findText("9600"));
    page.AddButton()->click();
    CCompareReceivers& compare = dlg->CompareReceivers();
    ASSERT_EQ(compare.Added(), 1) << messages.Texts().join('|').toStdString();
    // Its own fix shows before anything is compared: it is no "no fix yet".
    ASSERT_TRUE(WaitUntil([&] { return page.FixesText().contains(QStringLiteral(", 3D, ")); },
                          20000))
        << page.FixesText().toStdString();
    EXPECT_TRUE(page.FixesText().startsWith(QStringLiteral("COM3: no fix of both to compare, 3D")))
        << page.FixesText().toStdString();
    const QString said =
        QStringLiteral("  COM3's time stamps never match COM1's:\n"
                       "  its UTC is 29 min behind; compared as they arrive");
    ASSERT_TRUE(WaitUntil(
        [&] { return page.StatsText().contains(said) && compare.Overall(1).count >= 5; },
        30000))
        << page.StatsText().toStdString();
    EXPECT_GT(page.Table()->rowCount(), 5);
    EXPECT_TRUE(page.FixesText().startsWith(QStringLiteral("COM3: "))) << page.FixesText().toStdString();
    EXPECT_TRUE(page.FixesText().contains(QStringLiteral(" m from COM1"))) << page.FixesText().toStdString();
    if (const char* dir = std::getenv("QUENVAR_SCREENSHOT_DIR")) {
        dlg->setStyle(QStyleFactory::create("fusion"));
        dlg->showNormal();
        for (const QSize size : {QSize(800, 480), QSize(480, 272)}) {
            dlg->resize(size);
            WaitUntil([&] { return dlg->size() == size; });
            Pump(1500);
            dlg->grab().save(QString::fromUtf8(dir) + QStringLiteral("/compare-clock-%1x%2.png")
                                                          .arg(size.width())
                                                          .arg(size.height()));
        }
        // The figures under the table, scrolled to on the small screen.
        if (auto* scroll = page.findChild<QScrollArea*>()) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            Pump(500);
            dlg->grab().save(QString::fromUtf8(dir) + QStringLiteral("/compare-clock-480x272-figures.png"));
        }
    }
}

// A third receiver whose fixes are 12 km east of the reference's: no two
// receivers on one antenna are, and the tab says so under the figures.
class MonitorDlgCompareFarTest : public MonitorDlgCompareTest {
protected:
    void MoreSims(const std::vector<std::string>& common) override {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--position-bias", "12000,0,0"});
        StartSim("far", args);
        ASSERT_TRUE(table.AddExplicit(3, folder + "/far"));
    }
};

TEST_F(MonitorDlgCompareFarTest, FixesKilometresApartAreSaid) {
    c->pageTab->setCurrentIndex(CMonitorDlg::kCompareTab);
    CComparePage& page = dlg->ComparePage();
    page.PortCombo()->setCurrentIndex(page.PortCombo()->findText("COM3"));
    page.FamilyCombo()->setCurrentIndex(page.FamilyCombo()->findText("SiRF"));
    page.SpeedCombo()->setCurrentIndex(page.SpeedCombo()->findText("9600"));
    page.AddButton()->click();
    ASSERT_EQ(dlg->CompareReceivers().Added(), 1) << messages.Texts().join('|').toStdString();
    const QString said = QStringLiteral("COM3's fixes are 12.0 km from COM1's: are both on one antenna?");
    ASSERT_TRUE(WaitUntil([&] { return page.FixesText().endsWith(said); }, 20000))
        << page.FixesText().toStdString();
    if (const char* dir = std::getenv("QUENVAR_SCREENSHOT_DIR")) {
        dlg->setStyle(QStyleFactory::create("fusion"));
        dlg->showNormal();
        dlg->resize(480, 272);
        WaitUntil([&] { return dlg->size() == QSize(480, 272); });
        if (auto* scroll = page.findChild<QScrollArea*>()) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        Pump(1500);
        dlg->grab().save(QString::fromUtf8(dir) + QStringLiteral("/compare-far-480x272.png"));
    }
}

#endif

}  // namespace
