// The TTFF tab and the status line of the main dialog against the simulated
// receiver on a real pseudo-terminal: a campaign driven end to end.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QLabel>
#include <QSplitter>
#include <QValueAxis>

#include "AppTestSupport.h"
#include "SimulatorChild.h"
#include "app/CMonitorDlg.h"
#include "pages/CRawDataPage.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/DocumentsFolder.h"
#include "serial/CGpsPort.h"

namespace {

#ifdef QUENVAR_SIM_BINARY

constexpr double kSpeed = 50.0;

// Run r of the table is the simulator's cold start: 38 to 42 receiver
// seconds, the reset taking effect at the next second. In receiver time that
// holds exactly; on the wall clock, kSpeed times faster, the window may take
// the fix late by its event loop's delay on a busy machine.
void ExpectColdStart(const QTableWidget* table, int r) {
    constexpr double kFirst = 37.0 - 2.0;
    constexpr double kLast = 42.0 + 2.0;
    constexpr double kSlackLate = 0.15;  // wall seconds
    const double receiverTtff = table->item(r, 4)->text().toDouble();
    EXPECT_GE(receiverTtff, kFirst) << "run " << r + 1;
    EXPECT_LE(receiverTtff, kLast) << "run " << r + 1;
    const double ttff = table->item(r, 3)->text().toDouble();
    EXPECT_GE(ttff, kFirst / kSpeed) << "run " << r + 1;
    EXPECT_LE(ttff, kLast / kSpeed + kSlackLate) << "run " << r + 1;
}

class MonitorDlgTtffTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folderTemplate[] = "/tmp/quenvar-ttff-gui-XXXXXX";
        ASSERT_NE(mkdtemp(folderTemplate), nullptr);
        folder = folderTemplate;
        SetDocumentsFolder(QString::fromStdString(folder));
        link = folder + "/gps";
        sim = fork();
        if (sim == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            const std::string speed = std::to_string(kSpeed);
            execl(QUENVAR_SIM_BINARY, QUENVAR_SIM_BINARY, "--seed", "3", "--speed", speed.c_str(),
                  "--link", link.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_TRUE(WaitUntil([&] { return access(link.c_str(), F_OK) == 0; }, 30000));
        ASSERT_TRUE(table.AddExplicit(1, link));
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        c->portCombo->setCurrentIndex(c->portCombo->findText("COM1"));
        c->openButton->click();
        ASSERT_EQ(c->openButton->text(), "CLOSE");
    }
    void TearDown() override {
        dlg.reset();
        SetDocumentsFolder(QString());
        if (sim > 0) {
            kill(sim, SIGTERM);
            waitpid(sim, nullptr, 0);
        }
    }

    std::string folder;
    std::string link;
    pid_t sim = -1;
    CPortTable table;
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
};

// Export before any campaign writes no file and says why.
TEST_F(MonitorDlgTtffTest, ExportBeforeAnyCampaignWritesNothing) {
    c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg->TtffPage();
    page.RunsBox()->setValue(20);
    page.ExportButton()->click();
    EXPECT_EQ(page.ProgressText(), "Nothing to export: no campaign has run yet");
    const QStringList written = QDir(QString::fromStdString(folder))
                                    .entryList({QStringLiteral("TTFF*")}, QDir::Files | QDir::Dirs);
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

TEST_F(MonitorDlgTtffTest, ACampaignOfColdResetsRunsFromTheTab) {
    c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg->TtffPage();
    ASSERT_TRUE(page.isVisible());
    EXPECT_EQ(c->pageTab->tabText(CMonitorDlg::kTtffTab), "TTFF");
    EXPECT_TRUE(dlg->StatusLine().isVisible());
    EXPECT_EQ(dlg->StatusLine().PortText(), "COM1 9600 baud");
    page.ResetCombo()->setCurrentIndex(static_cast<int>(ResetKind::Cold));
    // QUENVAR_TTFF_RUNS: a longer campaign, for the screenshot.
    const char* runsText = std::getenv("QUENVAR_TTFF_RUNS");
    const int runs = runsText ? std::atoi(runsText) : 3;
    page.RunsBox()->setValue(runs);
    page.TimeoutBox()->setValue(5.0);
    page.PauseBox()->setValue(0.1);
    page.StartButton()->click();
    EXPECT_EQ(page.StartButton()->text(), "Stop");
    ASSERT_TRUE(WaitUntil([&] { return dlg->StatusLine().TtffText().contains("waiting for fix"); }, 5000));
    EXPECT_TRUE(dlg->StatusLine().TtffText().startsWith("Cold reset ")) << dlg->StatusLine().TtffText().toStdString();
    EXPECT_TRUE(page.ProgressText().startsWith(QStringLiteral("Run 1 of %1").arg(runs)))
        << page.ProgressText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 60000 + runs * 2000))
        << page.ProgressText().toStdString();
    EXPECT_EQ(page.ProgressText(), "Campaign complete");

    QTableWidget* table = page.Table();
    ASSERT_EQ(table->rowCount(), runs);
    for (int r = 0; r < runs; ++r) {
        EXPECT_EQ(table->item(r, 2)->text(), "Cold");
        EXPECT_EQ(table->item(r, 9)->text(), "fixed");
        ExpectColdStart(table, r);
    }
    EXPECT_TRUE(page.SummaryText().startsWith(
        QStringLiteral("Runs %1, fixed %1, timeouts 0, failed 0, stopped 0.").arg(runs)))
        << page.SummaryText().toStdString();
    EXPECT_EQ(page.ChartPoints(), runs);
    EXPECT_GE(page.HistogramBars(), 1);
    EXPECT_TRUE(dlg->StatusLine().TtffText().startsWith("Fixed after "));
    EXPECT_EQ(dlg->StatusLine().ChecksumText(), "0 checksum failures");

    // Every run is in the file written through, beside which Export puts the JSON.
    const std::string csv = dlg->TtffCsv().Path();
    ASSERT_EQ(csv.rfind(folder + "/TTFF_", 0), 0u) << csv;
    std::ifstream in(csv);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
    }
    EXPECT_EQ(lines, runs + 1);
    page.ExportButton()->click();
    const std::string json = csv.substr(0, csv.size() - 4) + ".json";
    EXPECT_EQ(access(json.c_str(), F_OK), 0) << page.ProgressText().toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();

    if (const char* dir = std::getenv("QUENVAR_SCREENSHOT_DIR")) {
        dlg->setStyle(QStyleFactory::create("fusion"));
        dlg->showNormal();
        dlg->resize(1000, 700);
        WaitUntil([&] { return dlg->size() == QSize(1000, 700); });
        Pump(200);
        dlg->grab().save(QString::fromUtf8(dir) + "/ttff-1000x700.png");
        std::printf("%s\n", page.SummaryText().toStdString().c_str());
    }
}

// After a 10-run campaign the tab shows, at 800 x 480, at least 8 rows of the
// table beside both charts, the runs on whole numbers and the bins as
// seconds; at 480 x 272 every control whole and rows of the table.
TEST_F(MonitorDlgTtffTest, TheTabFitsAt800x480And480x272) {
    c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg->TtffPage();
    constexpr int kRuns = 10;
    page.ResetCombo()->setCurrentIndex(static_cast<int>(ResetKind::Cold));
    page.RunsBox()->setValue(kRuns);
    page.TimeoutBox()->setValue(5.0);
    page.PauseBox()->setValue(0.1);
    page.StartButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 90000))
        << page.ProgressText().toStdString();
    ASSERT_EQ(page.Table()->rowCount(), kRuns);

    dlg->setStyle(QStyleFactory::create("fusion"));
    dlg->showNormal();
    const char* dir = std::getenv("QUENVAR_SCREENSHOT_DIR");
    for (const QSize size : {QSize(800, 480), QSize(480, 272)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        dlg->resize(size);
        ASSERT_TRUE(WaitUntil([&] { return dlg->size() == size; }));
        Pump(200);
        QTableWidget* table = page.Table();
        table->scrollToTop();
        // Rows wholly inside the table's viewport.
        int rows = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QRect cell = table->visualRect(table->model()->index(r, 0));
            rows += table->viewport()->rect().contains(cell) ? 1 : 0;
        }
        const bool wide = size.width() == 800;
        EXPECT_GE(rows, wide ? 8 : 1) << rows << " rows shown";
        // Every control whole, none cut to less than it needs.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 page.ResetCombo(), page.RunsBox(), page.TimeoutBox(), page.PauseBox(),
                 page.StartButton(), page.ExportButton()}) {
            EXPECT_TRUE(w->isVisible());
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->metaObject()->className();
            const QRect inPage(w->mapTo(&page, QPoint(0, 0)), w->size());
            EXPECT_TRUE(page.rect().contains(inPage)) << w->metaObject()->className();
        }
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->wordWrap()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        EXPECT_EQ(page.ControlRows() == 1, wide);
        const QList<int> parts = page.Splitter()->sizes();
        if (wide) {
            EXPECT_GT(parts.value(1), 250) << "both charts beside the table";
        }
        if (dir) {
            dlg->grab().save(QStringLiteral("%1/ttff-%2x%3.png")
                                 .arg(QString::fromUtf8(dir))
                                 .arg(size.width())
                                 .arg(size.height()));
        }
    }
    // Whole run numbers on the run axis, each point on one; bins in seconds.
    EXPECT_EQ(page.RunAxis()->tickType(), QValueAxis::TicksDynamic);
    EXPECT_DOUBLE_EQ(page.RunAxis()->tickAnchor(), 1.0);
    EXPECT_DOUBLE_EQ(page.RunAxis()->tickInterval(), 1.0);
    EXPECT_DOUBLE_EQ(page.RunAxis()->min(), 0.5);
    EXPECT_DOUBLE_EQ(page.RunAxis()->max(), kRuns + 0.5);
    const QRegularExpression bin(QStringLiteral(R"(^(\d+(\.\d+)?)-(\d+(\.\d+)?) s$)"));
    ASSERT_FALSE(page.HistogramLabels().isEmpty());
    for (const QString& label : page.HistogramLabels()) {
        EXPECT_TRUE(bin.match(label).hasMatch()) << label.toStdString();
    }
}

TEST_F(MonitorDlgTtffTest, ASendByHandIsMeasuredAndShownInTheStatusLine) {
    c->resetCombo->setCurrentIndex(0);  // Hot
    c->sendButton->click();
    ASSERT_TRUE(WaitUntil([&] { return dlg->TtffCampaign().Runs().size() == 1; }, 30000));
    const TtffRun& run = dlg->TtffCampaign().Runs()[0];
    EXPECT_EQ(run.reset, ResetKind::Hot);
    EXPECT_EQ(run.result, RunResult::Fixed);
    EXPECT_EQ(dlg->TtffPage().Table()->rowCount(), 1);
    EXPECT_TRUE(dlg->StatusLine().TtffText().startsWith("Fixed after "));
    EXPECT_TRUE(dlg->windowTitle().startsWith("Quenvar   TTFF : ")) << "the title stays as it was";
}

// Runs sent by hand go to the file of the runs before them while the reset
// stays the same; another reset starts a file of its own, so that every file
// holds only the reset its name says.
TEST_F(MonitorDlgTtffTest, ASendOfAnotherResetStartsAFileNamedAfterIt) {
    const int kHot = 0;
    const int kCold = 2;
    std::vector<std::string> paths;
    for (const int reset : {kHot, kHot, kCold, kHot}) {
        c->resetCombo->setCurrentIndex(reset);
        c->sendButton->click();
        const std::size_t runs = paths.size() + 1;
        ASSERT_TRUE(WaitUntil([&] { return dlg->TtffCampaign().Runs().size() == runs; }, 30000));
        paths.push_back(dlg->TtffCsv().Path());
    }
    EXPECT_EQ(paths[1], paths[0]);
    EXPECT_NE(paths[2], paths[0]);
    EXPECT_NE(paths[3], paths[2]);
    EXPECT_NE(paths[3], paths[0]);

    const QStringList files =
        QDir(QString::fromStdString(folder)).entryList({QStringLiteral("TTFF_*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();
    const QRegularExpression name(QStringLiteral("^TTFF_\\d{8}_\\d{6}_(Hot|Cold)(_\\d+)?\\.csv$"));
    int rows = 0;
    for (const QString& file : files) {
        const QRegularExpressionMatch match = name.match(file);
        ASSERT_TRUE(match.hasMatch()) << file.toStdString();
        std::ifstream in(folder + "/" + file.toStdString());
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            ++rows;
            std::vector<std::string> fields;
            std::stringstream split(line);
            for (std::string field; std::getline(split, field, ',');) {
                fields.push_back(field);
            }
            ASSERT_GT(fields.size(), 3u) << line;
            EXPECT_EQ(fields[3], match.captured(1).toStdString()) << file.toStdString();
        }
    }
    EXPECT_EQ(rows, 4);
}

// A hot and a cold reset sent by hand: the tab sums each reset's runs apart,
// and Export writes each reset's runs beside its own file, as that reset's.
TEST_F(MonitorDlgTtffTest, ExportOfAHotAndAColdSendKeepsEachResetApart) {
    const int kHot = 0;
    const int kCold = 2;
    for (const int reset : {kHot, kCold}) {
        c->resetCombo->setCurrentIndex(reset);
        c->sendButton->click();
        const std::size_t runs = reset == kHot ? 1 : 2;
        ASSERT_TRUE(WaitUntil([&] { return dlg->TtffCampaign().Runs().size() == runs; }, 30000));
    }
    CTtffPage& page = dlg->TtffPage();
    const QStringList summary = page.SummaryText().split('\n');
    ASSERT_EQ(summary.size(), 2) << page.SummaryText().toStdString();
    EXPECT_TRUE(summary[0].startsWith("Hot: Runs 1, fixed 1,")) << summary[0].toStdString();
    EXPECT_TRUE(summary[1].startsWith("Cold: Runs 1, fixed 1,")) << summary[1].toStdString();
    page.ExportButton()->click();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    const QDir dir(QString::fromStdString(folder));
    const QStringList csvs = dir.entryList({QStringLiteral("TTFF_*.csv")}, QDir::Files, QDir::Name);
    const QStringList jsons = dir.entryList({QStringLiteral("TTFF_*.json")}, QDir::Files, QDir::Name);
    ASSERT_EQ(csvs.size(), 2) << csvs.join(' ').toStdString();
    ASSERT_EQ(jsons.size(), 2) << jsons.join(' ').toStdString() << " " << page.ProgressText().toStdString();
    for (const QString& csv : csvs) {
        const QString json = csv.chopped(4) + QStringLiteral(".json");
        ASSERT_TRUE(jsons.contains(json)) << json.toStdString() << " not beside its CSV";
        const QString reset = csv.contains(QStringLiteral("_Hot")) ? QStringLiteral("Hot") : QStringLiteral("Cold");
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json,sys; c=json.load(open(sys.argv[1]))['campaigns'][0]; "
                                     "print(c['reset'], c['runs_planned'], c['summary']['runs'], "
                                     "' '.join(r['reset'] for r in c['runs']))"),
                      dir.filePath(json)});
        ASSERT_TRUE(python.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(),
                  (reset + QStringLiteral(" None 1 ") + reset).toStdString())
            << json.toStdString();
    }
    if (const char* dir = std::getenv("QUENVAR_SCREENSHOT_DIR")) {
        c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
        dlg->setStyle(QStyleFactory::create("fusion"));
        dlg->showNormal();
        for (const QSize size : {QSize(800, 480), QSize(480, 272)}) {
            dlg->resize(size);
            WaitUntil([&] { return dlg->size() == size; });
            Pump(200);
            dlg->grab().save(QStringLiteral("%1/ttff-resets-%2x%3.png")
                                 .arg(QString::fromUtf8(dir))
                                 .arg(size.width())
                                 .arg(size.height()));
        }
    }
}

TEST_F(MonitorDlgTtffTest, ClosingThePortFailsTheOpenRun) {
    c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg->TtffPage();
    page.RunsBox()->setValue(2);
    page.TimeoutBox()->setValue(5.0);
    page.StartButton()->click();
    // The first reset goes once the receiver has had its time to say what it is.
    ASSERT_TRUE(WaitUntil([&] { return dlg->TtffCampaign().Meter().Running(); }, 5000));
    c->openButton->click();  // CLOSE
    ASSERT_EQ(c->openButton->text(), "OPEN");
    ASSERT_EQ(dlg->TtffCampaign().Runs().size(), 1u);
    EXPECT_EQ(dlg->TtffCampaign().Runs()[0].result, RunResult::Failed);
    EXPECT_EQ(dlg->TtffCampaign().Runs()[0].reason, "the port was closed");
    // Closed, the line says what the port is.
    EXPECT_EQ(dlg->StatusLine().PortText().toStdString(),
              "COM1 " + link + ", pseudo-terminal: free");
    // Opened again, the campaign goes on with its next run.
    c->openButton->click();
    ASSERT_EQ(c->openButton->text(), "CLOSE");
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 30000));
    ASSERT_EQ(dlg->TtffCampaign().Runs().size(), 2u);
    EXPECT_EQ(dlg->TtffCampaign().Runs()[1].result, RunResult::Fixed);
}

// A campaign against a MediaTek receiver, its family detected by the queries
// sent at its first sentence with the family left on Auto: every run sends the MediaTek cold
// reset, each with its marker line in RawData and the log, and the log read
// back gives the same figures as the campaign.
TEST(MonitorDlgTtffFamilyTest, ACampaignSendsTheDetectedFamilysResetAndTheLogGivesItsFigures) {
    QTemporaryDir documents;
    SetDocumentsFolder(documents.path());
    SimulatorChild sim({"--speed", std::to_string(kSpeed), "--seed", "5", "--family", "mtk"});
    ASSERT_FALSE(sim.SlavePath().empty());
    CPortTable table;
    CPosixSerialLayer layer{table};
    ASSERT_TRUE(table.AddExplicit(1, sim.SlavePath()));
    MessageCatcher messages;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    DialogControls c(dlg);
    c.portCombo->setCurrentIndex(c.portCombo->findText("COM1"));
    c.openButton->click();
    ASSERT_EQ(c.openButton->text(), "CLOSE");
    auto* raw = dlg.findChild<CRawDataPage*>();
    auto* rawEdit = qobject_cast<QPlainTextEdit*>(CDialogBuilder::Find(raw, IDC_RAW_EDIT));
    auto* logButton = qobject_cast<QPushButton*>(CDialogBuilder::Find(raw, IDC_LOG_BUTTON));
    ASSERT_NE(rawEdit, nullptr);
    ASSERT_NE(logButton, nullptr);
    logButton->click();
    // Asked at its first sentence, with the family on Auto.
    ASSERT_TRUE(WaitUntil([&] { return dlg.DetectedFamily() == ReceiverFamily::MediaTek; }, 10000));

    constexpr int kRuns = 3;
    c.pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg.TtffPage();
    page.ResetCombo()->setCurrentIndex(static_cast<int>(ResetKind::Cold));
    page.RunsBox()->setValue(kRuns);
    page.TimeoutBox()->setValue(5.0);
    page.PauseBox()->setValue(0.1);
    page.StartButton()->click();
    // The first reset goes out at once, its marker straight into the view.
    EXPECT_TRUE(rawEdit->toPlainText().contains(" sent Cold reset (MediaTek): $PMTK103*30"));
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 60000))
        << page.ProgressText().toStdString();
    EXPECT_EQ(page.ProgressText(), "Campaign complete");
    QTableWidget* runs = page.Table();
    ASSERT_EQ(runs->rowCount(), kRuns);
    for (int r = 0; r < kRuns; ++r) {
        EXPECT_EQ(runs->item(r, 9)->text(), "fixed") << "run " << r + 1;
        ExpectColdStart(runs, r);
    }
    logButton->click();

    // The log's markers (the view keeps only its latest lines): the identify
    // queries of every family (nothing was detected yet), then one MediaTek
    // cold reset per run.
    const QStringList logs = QDir(documents.path()).entryList({"GPSLogFile_*.txt"});
    ASSERT_EQ(logs.size(), 1);
    QFile logFile(documents.filePath(logs[0]));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QRegularExpression marker(QStringLiteral(R"(^# \d\d:\d\d:\d\d\.\d\d\d sent (.*)\r$)"),
                                    QRegularExpression::MultilineOption);
    QStringList sent;
    for (auto it = marker.globalMatch(QString::fromLatin1(logFile.readAll())); it.hasNext();) {
        sent << it.next().captured(1);
    }
    QStringList expected = {"Identify (MediaTek): $PMTK605*31",
                            "Identify (u-blox): B5 62 0A 04 00 00 0E 34"};
    for (int r = 0; r < kRuns; ++r) {
        expected << "Cold reset (MediaTek): $PMTK103*30";
    }
    EXPECT_EQ(sent.join('|').toStdString(), expected.join('|').toStdString());

    // The log read back: each reset with the campaign's receiver-time TTFF.
    QProcess decode;
    decode.start(QStringLiteral(QUENVAR_DECODE_BINARY),
                 {QStringLiteral("--ttff"), documents.filePath(logs[0])});
    ASSERT_TRUE(decode.waitForFinished(30000));
    const QStringList lines =
        QString::fromUtf8(decode.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kRuns);
    for (int r = 0; r < kRuns; ++r) {
        const QString& line = lines[r];
        EXPECT_TRUE(line.contains(R"("reset":"Cold","family":"MediaTek")")) << line.toStdString();
        EXPECT_TRUE(line.contains(R"("result":"fixed")")) << line.toStdString();
        // The window's count starts again 500 ms after the reset, the log's
        // (which has no clock of its own) at the reset's marker: the log
        // counts the RMC of those 500 ms too, 25 of them at this speed.
        const QRegularExpression count(QStringLiteral(R"("rmc_count":(\d+),)"));
        const auto c = count.match(line);
        ASSERT_TRUE(c.hasMatch()) << line.toStdString();
        const int logCount = c.captured(1).toInt();
        const int windowCount = runs->item(r, 5)->text().toInt();
        EXPECT_GE(logCount, windowCount + 0.5 * kSpeed - 3) << line.toStdString();
        EXPECT_LE(logCount, windowCount + 0.5 * kSpeed + 5) << line.toStdString();
        const QRegularExpression seconds(QStringLiteral(R"("receiver_ttff_s":([0-9.]+))"));
        const auto m = seconds.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        EXPECT_DOUBLE_EQ(m.captured(1).toDouble(), runs->item(r, 4)->text().toDouble())
            << line.toStdString();
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    SetDocumentsFolder(QString());
}

#endif


}  // namespace
