// The open port coming back after the simulator's unplug fault, each way a
// user meets it: the window's own simulator (it prints its new
// pseudo-terminal), and a port given by a path that is a link the simulator
// keeps (`quenvar-sim --link`). No one plays the system here: the device
// folder is empty, and the window finds its way back alone.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "pages/CRawDataPage.h"
#include "platform/CDeviceWatcher.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "serial/CGpsPort.h"

#ifdef QUENVAR_SIM_BINARY

namespace {

namespace fs = std::filesystem;

// Far longer than a reopen takes, so that a busy machine does not fail the
// tests; each wait prints how long it took.
constexpr int kBackTimeoutMs = 30000;

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class MonitorDlgUnplugTest : public ::testing::Test {
protected:
    MonitorDlgUnplugTest() {
        char pattern[] = "/tmp/quenvar-i22-unplug-XXXXXX";
        m_root = mkdtemp(pattern);
        fs::create_directories(m_root + "/dev/serial/by-id");
        fs::create_directories(m_root + "/sys/class/tty");
    }
    ~MonitorDlgUnplugTest() override {
        dlg.reset();
        sim.Stop();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    void StartSimulator(const std::vector<std::string>& args) {
        ASSERT_TRUE(sim.Start(QUENVAR_SIM_BINARY, 5000, args)) << sim.Error();
    }

    void Make() {
        watcher = std::make_unique<CDeviceWatcher>(table, m_root + "/dev",
                                                   m_root + "/sys/class/tty");
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer, watcher.get());
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        QObject::connect(dlg.get(), &CMonitorDlg::PortDeviceGone,
                         [this](const QString& name) { events << "gone " + name; });
        QObject::connect(dlg.get(), &CMonitorDlg::PortReopened,
                         [this](const QString& name, const QString& path) {
                             events << "reopened " + name + " " + path;
                         });
    }

    void Open(const QString& name) {
        c->portCombo->setCurrentIndex(c->portCombo->findText(name));
        ASSERT_EQ(c->portCombo->currentText(), name);
        c->openButton->click();
        ASSERT_EQ(c->openButton->text(), "CLOSE") << messages.Texts().join('|').toStdString();
    }

    QString RawText() {
        auto* page = dlg->findChild<CRawDataPage*>();
        auto* edit = qobject_cast<QPlainTextEdit*>(CDialogBuilder::Find(page, IDC_RAW_EDIT));
        return edit ? edit->toPlainText() : QString();
    }

    bool Wait(const std::function<bool()>& done, const char* what, int timeoutMs = kBackTimeoutMs) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = WaitUntil(done, timeoutMs);
        std::cout << "[ waited ] " << what << ": " << timer.elapsed() << " ms\n";
        return ok;
    }

    // The port goes away and comes back `cycles` times: each time the status
    // line says "device gone" within a second of the device's node going,
    // RawData gets the "reopened" marker, and sentences follow it.
    void ExpectItComesBack(const QString& port, const std::string& devicePath, int cycles) {
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            const qsizetype reopenedBefore = events.filter("reopened").size();
            // Seen the way a user sees it: the node goes, the status line follows.
            ASSERT_TRUE(Wait([&] { return !Exists(devicePath); }, "the device goes", 60000));
            QElapsedTimer gone;
            gone.start();
            ASSERT_TRUE(Wait([&] { return dlg->StatusLine().AgeText() == "device gone" ||
                                          events.filter("reopened").size() > reopenedBefore; },
                             "the status line says so", 5000));
            if (events.filter("reopened").size() == reopenedBefore) {
                EXPECT_LT(gone.elapsed(), 1000) << "\"device gone\" came late";
            }
            ASSERT_TRUE(Wait([&] { return events.filter("reopened").size() > reopenedBefore; },
                             "reopened"))
                << events.join('|').toStdString() << " status: "
                << dlg->StatusLine().FieldText("device").toStdString();
            const QRegularExpression marker(
                "^# \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d reopened " + port + " \\(",
                QRegularExpression::MultilineOption);
            EXPECT_TRUE(marker.match(RawText()).hasMatch());
            EXPECT_TRUE(Wait(
                [&] {
                    const QString raw = RawText();
                    const qsizetype at = raw.lastIndexOf(" reopened " + port + " (");
                    // The view empties itself when full: then all it shows came after.
                    return at < 0 ? raw.contains("$GPRMC,") : raw.indexOf("$GPRMC,", at) > at;
                },
                "data after the marker"));
            EXPECT_EQ(dlg->StatusLine().AgeText().left(14), "last sentence ");
        }
        EXPECT_EQ(c->openButton->text(), "CLOSE");
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    }

    std::string m_root;
    CSimulatorProcess sim;
    CPortTable table;
    CPosixSerialLayer layer{table};
    std::unique_ptr<CDeviceWatcher> watcher;
    MessageCatcher messages;
    QStringList events;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
};

// quenvar --simulate --sim-option=--unplug=0.05: the simulator opens a new
// pseudo-terminal each time and prints its path.
TEST_F(MonitorDlgUnplugTest, TheSimulatorsRandomUnplugIsFollowedToItsNewTerminal) {
    StartSimulator({"--speed", "10", "--seed", "3", "--unplug", "0.05", "--duration", "300"});
    ASSERT_EQ(table.AddAtLowestFree(sim.SlavePath()), 1);
    Make();
    dlg->FollowSimulator(sim);
    Open("COM1");
    for (int cycle = 0; cycle < 2; ++cycle) {
        ExpectItComesBack("COM1", sim.SlavePath(), 1);
    }
    EXPECT_EQ(table.Lookup(u"COM1").value_or(""), sim.SlavePath());
}

// --sim-option=--unplug-at=8, in a clock ten times as fast.
TEST_F(MonitorDlgUnplugTest, TheSimulatorsUnplugAtASecondIsFollowedToItsNewTerminal) {
    StartSimulator({"--speed", "10", "--seed", "5", "--unplug-at", "8", "--duration", "300"});
    ASSERT_EQ(table.AddAtLowestFree(sim.SlavePath()), 1);
    Make();
    dlg->FollowSimulator(sim);
    Open("COM1");
    ExpectItComesBack("COM1", sim.SlavePath(), 1);
    EXPECT_EQ(events.filter("gone").size(), 1);
}

// quenvar-sim --unplug 0.04 --link L and quenvar --port COM5=L: the port is
// known by the link, which the simulator removes and makes again.
TEST_F(MonitorDlgUnplugTest, APortGivenByALinkComesBackBehindTheLink) {
    const std::string link = m_root + "/gpsU";
    StartSimulator({"--speed", "10", "--seed", "7", "--unplug", "0.04", "--link", link,
                    "--duration", "300"});
    ASSERT_TRUE(WaitUntil([&] { return Exists(link); }));
    ASSERT_TRUE(table.AddExplicit(5, link));
    Make();
    Open("COM5");
    ExpectItComesBack("COM5", link, 2);
    EXPECT_TRUE(events.last().startsWith("reopened COM5 " + QString::fromStdString(link)))
        << events.join('|').toStdString();
}

// A port that does not open says why, on standard error and in the status
// line; the box stays what it was.
TEST_F(MonitorDlgUnplugTest, APortThatDoesNotOpenSaysWhy) {
    const std::string link = m_root + "/gpsU";
    ASSERT_TRUE(table.AddExplicit(5, link));
    fs::create_symlink("/dev/null", link);  // listed while it probes... as no tty
    Make();
    c->portCombo->addItem("COM5");  // as a user who picked it before it went
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM5"));
    fs::remove(link);
    testing::internal::CaptureStderr();
    c->openButton->click();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages.Texts(), QStringList{"Error : port open failed!!"});
    const QString why = QString::fromStdString("COM5 " + link + ": No such file or directory");
    EXPECT_EQ(dlg->OpenFailureText("COM5"), why);
    EXPECT_NE(err.find("quenvar: " + why.toStdString() + "\n"), std::string::npos) << err;
    EXPECT_EQ(dlg->StatusLine().FieldText("device"), why);
    EXPECT_EQ(c->openButton->text(), "OPEN");

    // Not a serial device: said the same way.
    fs::create_symlink("/dev/null", link);
    EXPECT_EQ(dlg->OpenFailureText("COM5"),
              QString::fromStdString("COM5 " + link + ": not a serial device"));
}

}  // namespace

#endif
