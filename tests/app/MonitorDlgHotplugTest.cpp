// The main dialog's port list following devices plugged in and out, and the
// open port following its device through a power cycle: a scratch folder
// stands in for /dev, its ttyUSBn and serial/by-id names being links to
// pseudo-terminals that play the receivers.

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "pages/CRawDataPage.h"
#include "pages/CTtffPage.h"
#include "platform/CDeviceWatcher.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "serial/CGpsPort.h"

namespace {

namespace fs = std::filesystem;

const std::string kRmcVoid = Sentence("GPRMC,120000.000,V,,,,,,,010120,,,N");

// Waits for the window to follow a device; far longer than it takes, so that
// a busy machine does not fail the test. How long it took is printed.
constexpr int kFollowTimeoutMs = 10000;

class FakeDevTree {
public:
    FakeDevTree() {
        char pattern[] = "/tmp/quenvar-hotplug-XXXXXX";
        m_root = mkdtemp(pattern);
        fs::create_directories(ById());
        fs::create_directories(Sys());
    }
    ~FakeDevTree() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string Dev() const { return m_root + "/dev"; }
    std::string Sys() const { return m_root + "/sys/class/tty"; }
    std::string ById() const { return Dev() + "/serial/by-id"; }
    std::string Path(const std::string& name) const { return Dev() + "/" + name; }

    // The system makes the device node `name` (here a link to a pty) and,
    // when `id` is given, its by-id name.
    void Plug(const std::string& name, const std::string& target, const std::string& id = "") {
        fs::create_symlink(target, Path(name));
        if (!id.empty()) {
            fs::create_symlink("../../" + name, ById() + "/" + id);
        }
    }
    void Unplug(const std::string& name, const std::string& id = "") {
        std::error_code ec;
        fs::remove(Path(name), ec);
        if (!id.empty()) {
            fs::remove(ById() + "/" + id, ec);
        }
    }

private:
    std::string m_root;
};

class MonitorDlgHotplugTest : public ::testing::Test {
protected:
    void Make() {
        table.AddPresentDevices(tree.Dev(), tree.Sys());
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer, &watcher);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        connect();
    }

    void connect() {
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

    // Waits until the port list reads `items`; prints how long that took.
    bool WaitForList(const QStringList& items, const char* what) {
        QElapsedTimer timer;
        timer.start();
        const bool ok =
            WaitUntil([&] { return c->PortItems() == items; }, kFollowTimeoutMs);
        std::cout << "[ followed ] " << what << " in " << timer.elapsed() << " ms\n";
        return ok;
    }

    std::string PathOf(const char16_t* name) const { return table.Lookup(name).value_or(""); }

    FakeDevTree tree;
    CPortTable table;
    CPosixSerialLayer layer{table};
    CDeviceWatcher watcher{table, tree.Dev(), tree.Sys()};
    MessageCatcher messages;
    QStringList events;
    std::unique_ptr<CMonitorDlg> dlg;  // goes before the watcher and the layer
    std::unique_ptr<DialogControls> c;
};

TEST_F(MonitorDlgHotplugTest, TheListFollowsDevicesAndTheSelectionStays) {
    PtyPair a, b, x;
    tree.Plug("ttyUSB0", a.SlavePath(), "usb-A-if00-port0");
    Make();
    ASSERT_EQ(c->PortItems(), QStringList{"COM1"});
    ASSERT_EQ(c->portCombo->currentText(), "COM1");

    tree.Plug("ttyUSB1", b.SlavePath(), "usb-B-if00-port0");
    ASSERT_TRUE(WaitForList({"COM1", "COM2"}, "a device plugged in"));
    EXPECT_EQ(c->portCombo->currentText(), "COM1");

    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    tree.Unplug("ttyUSB0", "usb-A-if00-port0");
    ASSERT_TRUE(WaitForList({"COM2"}, "a device unplugged"));
    EXPECT_EQ(c->portCombo->currentText(), "COM2");

    // Back under another ttyUSBn: its old number.
    tree.Plug("ttyUSB3", a.SlavePath(), "usb-A-if00-port0");
    ASSERT_TRUE(WaitForList({"COM1", "COM2"}, "a device plugged in again"));
    EXPECT_EQ(PathOf(u"COM1"), tree.Path("ttyUSB3"));
    EXPECT_EQ(c->portCombo->currentText(), "COM2");

    // One without a by-id name takes the next free number.
    tree.Plug("ttyACM0", x.SlavePath());
    ASSERT_TRUE(WaitForList({"COM1", "COM2", "COM3"}, "a device without a by-id name"));

    // The port selected goes: nothing is selected until it comes back.
    tree.Unplug("ttyUSB1", "usb-B-if00-port0");
    ASSERT_TRUE(WaitForList({"COM1", "COM3"}, "the selected device unplugged"));
    EXPECT_EQ(c->portCombo->currentIndex(), -1);
    tree.Plug("ttyUSB1", b.SlavePath(), "usb-B-if00-port0");
    ASSERT_TRUE(WaitForList({"COM1", "COM2", "COM3"}, "the selected device back"));
    EXPECT_EQ(c->portCombo->currentText(), "COM2");
    EXPECT_TRUE(messages.Texts().isEmpty());
}

// The probe would find the open port in use (we hold it exclusively) and
// leave it out; it is listed without being probed.
TEST_F(MonitorDlgHotplugTest, TheOpenPortIsNotProbed) {
    PtyPair a, b;
    tree.Plug("ttyUSB0", a.SlavePath(), "usb-A-if00-port0");
    Make();
    Open("COM1");
    tree.Plug("ttyUSB1", b.SlavePath(), "usb-B-if00-port0");
    ASSERT_TRUE(WaitForList({"COM1", "COM2"}, "a device plugged in while a port is open"));
    EXPECT_EQ(c->portCombo->currentText(), "COM1");
    const std::optional<CPortState> probed = layer.LastProbe(u"COM1");
    ASSERT_TRUE(probed.has_value());
    EXPECT_TRUE(probed->IsFree()) << probed->Text();  // the probe of start-up
    EXPECT_EQ(c->openButton->text(), "CLOSE");
}

TEST_F(MonitorDlgHotplugTest, APowerCycledDeviceIsOpenedAgainAndTheTtffGoesOn) {
    auto before = std::make_unique<PtyPair>();
    tree.Plug("ttyUSB0", before->SlavePath(), "usb-gps-if00-port0");
    Make();
    Open("COM1");
    // A reset measured in seconds is running when the power goes. (The count
    // goes back to 0 when the reset's delay has passed.)
    before->Send(kRmcVoid);
    ASSERT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 1"; }));
    // The first sentence brought the identify queries of the families on Auto.
    ASSERT_EQ(before->Receive(13 + 8), std::string("$PMTK605*31\r\n\xB5\x62\x0A\x04\x00\x00\x0E\x34", 21));
    c->sendButton->click();
    ASSERT_EQ(before->Receive(34), "$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n");
    ASSERT_TRUE(dlg->TtffCampaign().Meter().Running());
    ASSERT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 0"; }));
    before->Send(kRmcVoid + kRmcVoid);
    ASSERT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 2"; }));

    // Power off: the device and its names go.
    before->CloseMaster();
    tree.Unplug("ttyUSB0", "usb-gps-if00-port0");
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsPortDeviceGone(); }, kFollowTimeoutMs));
    EXPECT_EQ(dlg->PortDeviceText(), "COM1: device gone, waiting for it");
    EXPECT_EQ(c->openButton->text(), "CLOSE");
    EXPECT_EQ(c->PortItems(), QStringList{"COM1"});  // still open in the window
    EXPECT_EQ(dlg->StatusLine().AgeText(), "device gone");
    EXPECT_EQ(dlg->StatusLine().FieldText("device"), dlg->PortDeviceText());

    // Power on: back under another ttyUSBn.
    PtyPair after;
    tree.Plug("ttyUSB1", after.SlavePath(), "usb-gps-if00-port0");
    ASSERT_TRUE(WaitUntil([&] { return !dlg->IsPortDeviceGone(); }, kFollowTimeoutMs));
    const QString path = QString::fromStdString(tree.Path("ttyUSB1"));
    EXPECT_TRUE(dlg->Port()->m_bRunning);
    EXPECT_EQ(dlg->PortDeviceText(), "COM1 reopened (" + path + ")");
    EXPECT_EQ(events, QStringList({"gone COM1", "reopened COM1 " + path}));
    const QRegularExpression marker(
        "^# \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d reopened COM1 \\(" +
            QRegularExpression::escape(path) + "\\)$",
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(marker.match(RawText()).hasMatch()) << RawText().toStdString();

    EXPECT_EQ(dlg->StatusLine().FieldText("device"), dlg->PortDeviceText());

    // The data goes on, and so do the TTFF count and the run measured in
    // seconds (its fix will end it as failed: the device was away).
    after.Send(kRmcVoid);
    EXPECT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 3"; }))
        << dlg->windowTitle().toStdString();
    EXPECT_TRUE(dlg->TtffCampaign().Meter().Running());
    EXPECT_TRUE(dlg->TtffCampaign().Runs().empty());
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

// A device that is still away when the run's time is up ends the run as
// failed, with that reason, not as a receiver that found no fix.
TEST_F(MonitorDlgHotplugTest, ARunWhoseDeviceStaysAwayFailsAtItsTimeout) {
    auto pty = std::make_unique<PtyPair>();
    tree.Plug("ttyUSB0", pty->SlavePath(), "usb-gps-if00-port0");
    Make();
    dlg->TtffPage().TimeoutBox()->setValue(1.0);
    Open("COM1");
    c->sendButton->click();
    ASSERT_EQ(pty->Receive(34), "$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n");
    ASSERT_TRUE(dlg->TtffCampaign().Meter().Running());
    pty->CloseMaster();
    tree.Unplug("ttyUSB0", "usb-gps-if00-port0");
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsPortDeviceGone(); }, kFollowTimeoutMs));

    ASSERT_TRUE(WaitUntil([&] { return !dlg->TtffCampaign().Runs().empty(); }, 10000));
    const TtffRun& run = dlg->TtffCampaign().Runs().front();
    EXPECT_EQ(run.result, RunResult::Failed);
    EXPECT_EQ(run.reason, "device gone and not back within the timeout");
}

// SEND while the device is away: the box keeps its words, and the line that
// shows the port's state says why the reset went nowhere.
TEST_F(MonitorDlgHotplugTest, SendWhileTheDeviceIsGoneSaysWhyNothingWasSent) {
    auto pty = std::make_unique<PtyPair>();
    tree.Plug("ttyUSB0", pty->SlavePath(), "usb-gps-if00-port0");
    Make();
    Open("COM1");
    pty->CloseMaster();
    tree.Unplug("ttyUSB0", "usb-gps-if00-port0");
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsPortDeviceGone(); }, kFollowTimeoutMs));
    c->sendButton->click();
    EXPECT_EQ(messages.Texts(), QStringList{"Error : reset command not sent!!"});
    EXPECT_EQ(dlg->PortDeviceText().toStdString(), "COM1: device gone; reset not sent");
    EXPECT_EQ(dlg->StatusLine().FieldText("device"), dlg->PortDeviceText());
    EXPECT_FALSE(dlg->TtffCampaign().Meter().Running()) << "a reset not sent is measured";
}

TEST_F(MonitorDlgHotplugTest, CloseWorksWhileTheDeviceIsGoneAndThePortLeavesTheList) {
    auto pty = std::make_unique<PtyPair>();
    tree.Plug("ttyUSB0", pty->SlavePath(), "usb-gps-if00-port0");
    Make();
    Open("COM1");
    pty->CloseMaster();
    tree.Unplug("ttyUSB0", "usb-gps-if00-port0");
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsPortDeviceGone(); }, kFollowTimeoutMs));

    c->openButton->click();
    EXPECT_EQ(c->openButton->text(), "OPEN");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    EXPECT_FALSE(dlg->IsPortDeviceGone());
    EXPECT_EQ(dlg->PortDeviceText(), "");
    EXPECT_TRUE(c->PortItems().isEmpty());
    EXPECT_EQ(c->portCombo->currentIndex(), -1);
}

#ifdef QUENVAR_SIM_BINARY
// The simulator's device goes away and comes back on a new pseudo-terminal;
// the test plays the system, which names it ttyUSBn and keeps one by-id name
// for it. The window opens it again each time and the data goes on.
TEST_F(MonitorDlgHotplugTest, TheSimulatorUnpluggedIsOpenedAgainAndTheDataGoesOn) {
    QProcess sim;
    sim.start(QUENVAR_SIM_BINARY,
              {"--speed", "10", "--seed", "3", "--unplug", "0.05", "--duration", "120"});
    ASSERT_TRUE(sim.waitForStarted());
    const std::string id = "usb-Quenvar_Simulated_GPS_0001-if00";
    int plugged = 0;  // n of the ttyUSBn the device is plugged in as; -1 none
    std::string target;
    const auto plugNext = [&](const std::string& pty) {
        target = pty;
        tree.Plug("ttyUSB" + std::to_string(plugged), target, id);
    };
    // What the system does: names a new device, removes the names of one gone.
    const auto followTheSimulator = [&] {
        if (!target.empty() && !fs::exists(target)) {
            tree.Unplug("ttyUSB" + std::to_string(plugged), id);
            target.clear();
        }
        while (sim.canReadLine()) {
            const std::string line = sim.readLine().trimmed().toStdString();
            if (!line.empty()) {
                if (!target.empty()) {
                    tree.Unplug("ttyUSB" + std::to_string(plugged), id);
                }
                ++plugged;
                plugNext(line);
            }
        }
    };
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const std::string first = sim.readLine().trimmed().toStdString();
    ASSERT_FALSE(first.empty());
    plugNext(first);
    Make();
    Open("COM1");

    // Twice away and back; after each return the receiver's sentences arrive.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        const int reopenedBefore = events.filter("reopened").size();
        ASSERT_TRUE(WaitUntil(
            [&] {
                followTheSimulator();
                return events.filter("reopened").size() > reopenedBefore;
            },
            90000))
            << "cycle " << cycle << ": " << events.join('|').toStdString();
        ASSERT_GE(RawText().lastIndexOf(" reopened COM1 ("), 0);
        EXPECT_TRUE(WaitUntil(
            [&] {
                followTheSimulator();
                const QString raw = RawText();
                const qsizetype markerAt = raw.lastIndexOf(" reopened COM1 (");
                // The view empties itself when full: then all it shows came after.
                return markerAt < 0 ? raw.contains("$GPRMC,")
                                    : raw.indexOf("$GPRMC,", markerAt) > markerAt;
            },
            kFollowTimeoutMs))
            << "cycle " << cycle;
    }
    EXPECT_EQ(c->openButton->text(), "CLOSE");
    EXPECT_EQ(c->portCombo->currentText(), "COM1");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(5000));
}
#endif

}  // namespace
