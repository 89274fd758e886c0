// The TTFF tab and the status line of the main dialog against the simulated
// receiver on a real pseudo-terminal: a campaign driven end to end.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabBar>
#include <QTableWidget>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/DocumentsFolder.h"
#include "serial/CGpsPort.h"

namespace {

#ifdef QUENVAR_SIM_BINARY

constexpr double kSpeed = 50.0;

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
        // The simulator's cold start: 38 to 42 receiver seconds, the reset
        // taking effect at the next second, at kSpeed times the wall clock.
        const double ttff = table->item(r, 3)->text().toDouble();
        EXPECT_GE(ttff * kSpeed, 37.0 - 2.0) << "run " << r + 1;
        EXPECT_LE(ttff * kSpeed, 42.0 + 2.0) << "run " << r + 1;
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

TEST_F(MonitorDlgTtffTest, ClosingThePortFailsTheOpenRun) {
    c->pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg->TtffPage();
    page.RunsBox()->setValue(2);
    page.TimeoutBox()->setValue(5.0);
    page.StartButton()->click();
    c->openButton->click();  // CLOSE
    ASSERT_EQ(c->openButton->text(), "OPEN");
    ASSERT_EQ(dlg->TtffCampaign().Runs().size(), 1u);
    EXPECT_EQ(dlg->TtffCampaign().Runs()[0].result, RunResult::Failed);
    EXPECT_EQ(dlg->TtffCampaign().Runs()[0].reason, "the port was closed");
    EXPECT_EQ(dlg->StatusLine().PortText(), "COM1 closed");
    // Opened again, the campaign goes on with its next run.
    c->openButton->click();
    ASSERT_EQ(c->openButton->text(), "CLOSE");
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 30000));
    ASSERT_EQ(dlg->TtffCampaign().Runs().size(), 2u);
    EXPECT_EQ(dlg->TtffCampaign().Runs()[1].result, RunResult::Fixed);
}

#endif

}  // namespace
