// The main dialog on real pseudo-terminals through the POSIX serial layer:
// the port probe, open/close/send with the bytes checked at the receiver's
// side, the TTFF title through a real stream, and the receiver misbehaving.

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/CMonitorApp.h"
#include "app/CMonitorDlg.h"
#include "app/CQuitSignals.h"
#include "pages/CRawDataPage.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/DocumentsFolder.h"
#include "serial/CGpsPort.h"

namespace {

const std::string kRmcVoid = Sentence("GPRMC,120000.000,V,,,,,,,010120,,,N");
const std::string kRmcFix =
    Sentence("GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,");
const std::string kRmcFixZeroLatitude =
    Sentence("GPRMC,161230.487,A,0000.0000,N,12158.3416,W,0.13,309.62,120598,,");

class MonitorDlgPtyTest : public ::testing::Test {
protected:
    // Gives each pty its COM number, then makes and shows the dialog.
    void Make(const std::vector<std::pair<int, PtyPair*>>& ports) {
        for (const auto& [number, pty] : ports) {
            ASSERT_TRUE(table.AddExplicit(number, pty->SlavePath()));
        }
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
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

    // Waits until the raw view shows `line` (without its line ending).
    bool WaitForRaw(const std::string& line, int timeoutMs = 3000) {
        const QString text = QString::fromStdString(line).trimmed();
        return WaitUntil([&] { return RawText().contains(text); }, timeoutMs);
    }

    // Whether the event loop still runs timers promptly.
    static bool Responsive() {
        bool fired = false;
        QTimer::singleShot(20, [&] { fired = true; });
        return WaitUntil([&] { return fired; }, 1000);
    }

    CPortTable table;
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
};

TEST_F(MonitorDlgPtyTest, ProbeListsFreePortsInTextOrderAndLeavesAHeldOneOut) {
    PtyPair com1, com2, com10, held;
    const int holder = CPosixSerialLayer::OpenExclusive(held.SlavePath());
    ASSERT_GE(holder, 0);
    Make({{1, &com1}, {2, &com2}, {10, &com10}, {3, &held}});
    EXPECT_EQ(c->PortItems(), QStringList({"COM1", "COM10", "COM2"}));
    EXPECT_EQ(c->portCombo->currentText(), "COM1");
    CPosixSerialLayer::CloseExclusive(holder);

    // The probe left every port free for the next program.
    for (PtyPair* pty : {&com1, &com2, &com10}) {
        const int fd = CPosixSerialLayer::OpenExclusive(pty->SlavePath());
        EXPECT_GE(fd, 0) << pty->SlavePath();
        CPosixSerialLayer::CloseExclusive(fd);
    }
}

// Another program holds a pty with the exclusive flag alone (no lock): root's
// open passes that flag by, yet the port is in use. It is not listed, OPEN
// refuses it, and the other program keeps its flag.
TEST_F(MonitorDlgPtyTest, APortHeldWithTheExclusiveFlagIsInUse) {
    PtyPair com1, com2;
    ASSERT_EQ(ioctl(com2.Slave(), TIOCEXCL), 0);
    Make({{1, &com1}, {2, &com2}});
    EXPECT_EQ(c->PortItems(), QStringList({"COM1"}));
    int exclusive = -1;
    ASSERT_EQ(ioctl(com2.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // Taken while listed: OPEN fails as for any port in use.
    ASSERT_EQ(ioctl(com1.Slave(), TIOCEXCL), 0);
    c->openButton->click();
    EXPECT_EQ(c->openButton->text(), "OPEN");
    EXPECT_EQ(messages.Texts(), QStringList({"Error : port open failed!!"}));
    ASSERT_EQ(ioctl(com1.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // Given back, it opens, and CLOSE takes off only the flag OPEN set.
    ASSERT_EQ(ioctl(com1.Slave(), TIOCNXCL), 0);
    Open("COM1");
    ASSERT_EQ(ioctl(com1.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    c->openButton->click();
    EXPECT_EQ(c->openButton->text(), "OPEN");
    ASSERT_EQ(ioctl(com1.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ASSERT_EQ(ioctl(com2.Slave(), TIOCNXCL), 0);
}

TEST_F(MonitorDlgPtyTest, OpenSendCloseReachTheReceiver) {
    PtyPair com7;
    Make({{7, &com7}});
    Open("COM7");
    termios tio{};
    ASSERT_EQ(tcgetattr(com7.Slave(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_TRUE(c->sendButton->isEnabled());
    EXPECT_FALSE(c->portCombo->isEnabled());
    // Held while open: another program cannot have it.
    EXPECT_LT(CPosixSerialLayer::OpenExclusive(com7.SlavePath()), 0);

    c->resetCombo->setCurrentIndex(2);
    c->sendButton->click();
    EXPECT_EQ(com7.Receive(34), "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n");
    c->resetCombo->setCurrentIndex(3);
    c->sendButton->click();
    EXPECT_EQ(com7.Receive(34), "$PSRF104,0,0,0,96000,0,0,12,8*16\r\n");
    EXPECT_EQ(com7.Receive(1, 100), "");  // nothing more, no terminating zero

    c->openButton->click();
    EXPECT_EQ(c->openButton->text(), "OPEN");
    EXPECT_FALSE(c->sendButton->isEnabled());
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    const int fd = CPosixSerialLayer::OpenExclusive(com7.SlavePath());
    EXPECT_GE(fd, 0);
    CPosixSerialLayer::CloseExclusive(fd);
}

// The title counts the valid $GPRMC sentences up to and including the first
// that reports a fix, then stands still.
struct TtffCase {
    const char* name;
    std::vector<std::string> stream;
    int title;
};

// Test names show the case's name, not its bytes.
void PrintTo(const TtffCase& c, std::ostream* os) {
    *os << c.name;
}

class TtffStreamTest : public MonitorDlgPtyTest, public ::testing::WithParamInterface<TtffCase> {};

TEST_P(TtffStreamTest, TitleShowsTheCountAtTheFirstFix) {
    PtyPair pty;
    Make({{1, &pty}});
    Open("COM1");
    std::string stream;
    for (const std::string& s : GetParam().stream) {
        stream += s;
    }
    // Later sentences must not move a fixed count; the marker shows when all
    // of them have been handled.
    const std::string marker = Sentence("GPGGA,999999.000,,,,,0,00,,,M,,M,,");
    stream += kRmcVoid + kRmcFix + marker;
    // Split inside a sentence: the halves arrive as separate notifications.
    const std::size_t half = stream.size() / 2 + 7;
    pty.Send(stream.substr(0, half));
    Pump(50);
    pty.Send(stream.substr(half));
    ASSERT_TRUE(WaitForRaw(marker));
    EXPECT_EQ(dlg->windowTitle(), QString::asprintf("Quenvar   TTFF : %d", GetParam().title));
    EXPECT_TRUE(dlg->IsFixed());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TtffStreamTest,
    ::testing::Values(
        TtffCase{"FirstRmcAlreadyFixed", {kRmcFix}, 1},
        TtffCase{"TwoVoidThenFix", {kRmcVoid, kRmcVoid, kRmcFix}, 3},
        TtffCase{"ZeroLatitudeIsNoFix", {kRmcFixZeroLatitude, kRmcVoid, kRmcFix}, 3},
        TtffCase{"BadChecksumNotCounted",
                 {"$GPRMC,120000.000,V,,,,,,,010120,,,N*00\r\n", kRmcVoid, kRmcFix},
                 2},
        TtffCase{"OtherSentencesNotCounted",
                 {Sentence("GPGGA,161229.487,3723.2475,N,12158.3416,W,1,07,1.0,9.0,M,,,,0000"),
                  Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"), kRmcFix},
                 1}),
    [](const ::testing::TestParamInfo<TtffCase>& info) { return info.param.name; });

TEST_F(MonitorDlgPtyTest, ReopeningRestartsTheCount) {
    PtyPair pty;
    Make({{1, &pty}});
    Open("COM1");
    pty.Send(kRmcVoid + kRmcFix);
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsFixed(); }));
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 2");
    c->openButton->click();
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 2");  // closing keeps it
    Open("COM1");
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 0");
    pty.Send(kRmcVoid);
    EXPECT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 1"; }));
}

TEST_F(MonitorDlgPtyTest, ReceiverVanishingWhileOpenLeavesTheWindowWorking) {
    PtyPair pty;
    Make({{1, &pty}});
    Open("COM1");
    pty.Send(kRmcVoid);
    ASSERT_TRUE(WaitForRaw(kRmcVoid));
    pty.CloseMaster();
    Pump(200);
    EXPECT_TRUE(Responsive());
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 1");

    c->openButton->click();
    EXPECT_TRUE(Responsive());
    // The device is gone: closing either succeeds or says that it failed, and
    // the controls agree with what was said.
    if (messages.Texts().isEmpty()) {
        EXPECT_EQ(c->openButton->text(), "OPEN");
    } else {
        EXPECT_EQ(messages.Texts(), QStringList({"Error : port Close failed!!"}));
        EXPECT_EQ(c->openButton->text(), "CLOSE");
    }
    dlg->reject();
    EXPECT_EQ(dlg->Port(), nullptr);
}

TEST_F(MonitorDlgPtyTest, ClosingDuringABurstAndLeavingWhileItRuns) {
    PtyPair pty;
    Make({{1, &pty}});
    std::string burst;
    for (int i = 0; i < 50; ++i) {
        burst +=
            kRmcVoid + Sentence("GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,");
    }
    std::atomic<bool> stop{false};
    std::thread receiver([&] { pty.SendUntil(burst, stop); });

    for (int round = 0; round < 5; ++round) {
        Open("COM1");
        ASSERT_TRUE(WaitUntil([&] { return dlg->TtffCount() > 0; }));
        Pump(30);
        c->openButton->click();
        ASSERT_EQ(c->openButton->text(), "OPEN") << messages.Texts().join('|').toStdString();
        EXPECT_EQ(dlg->Port()->m_ring.GetCount(), 0);
        Pump(10);
    }
    Open("COM1");
    Pump(50);
    dlg->close();  // leaving the program while the receiver keeps sending
    EXPECT_EQ(dlg->Port(), nullptr);
    stop = true;
    receiver.join();
    // The sender outruns the window, so whole chunks are dropped when the ring
    // is full; a line spliced from two may then reach a decoder and be
    // refused. No other message may appear.
    for (const QString& text : messages.Texts()) {
        EXPECT_TRUE(text.startsWith("[Error] : ")) << text.toStdString();
    }
    const int fd = CPosixSerialLayer::OpenExclusive(pty.SlavePath());
    EXPECT_GE(fd, 0);
    CPosixSerialLayer::CloseExclusive(fd);
}

TEST_F(MonitorDlgPtyTest, DataKeepsFlowingWhileAMessageBoxIsOpen) {
    PtyPair pty;
    Make({{1, &pty}});
    // Twenty commas before the "*": the decoder rejects it with a message.
    const std::string overlong = Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1,,,,,");
    int nested = 0;
    messages.OnMessage([&](const QString&) {
        if (nested++ > 0) {
            return;
        }
        // While the box is open the receiver goes on, bad sentences included.
        pty.Send(overlong + kRmcVoid + overlong + kRmcVoid + kRmcVoid);
        Pump(400);
    });
    Open("COM1");
    pty.Send(overlong);
    ASSERT_TRUE(WaitUntil([&] { return nested > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return dlg->TtffCount() == 3; }));
    // The box stayed alone: no second one was opened over it.
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts().front().startsWith("[Error] : "));
    EXPECT_TRUE(RawText().contains(QString::fromStdString(kRmcVoid).trimmed()));
    EXPECT_TRUE(Responsive());
}

// A line that brings up the box is shown and logged where it came: before
// the lines the receiver sends while the box waits for the user, never after
// them. The box says what it always said.
TEST_F(MonitorDlgPtyTest, ALineThatRaisesTheBoxKeepsItsPlaceInTheViewAndTheLog) {
    QTemporaryDir documents;
    SetDocumentsFolder(documents.path());
    PtyPair pty;
    Make({{1, &pty}});
    const std::string before =
        Sentence("GPGGA,120015.00,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
    const std::string overlong = Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1,,,,,");
    std::string meanwhile;
    for (int s = 16; s < 20; ++s) {
        meanwhile += Sentence("GPRMC,1200" + std::to_string(s) +
                              ".00,A,4807.0380,N,01131.0000,E,0.0,0.0,251226,,,A");
    }
    messages.OnMessage([&](const QString&) {
        // What the box is about is on the screen as it comes up.
        EXPECT_TRUE(RawText().contains(QString::fromStdString(overlong).trimmed()));
        pty.Send(meanwhile);
        EXPECT_TRUE(WaitForRaw(meanwhile.substr(meanwhile.rfind('$'))));
    });
    Open("COM1");
    auto* raw = dlg->findChild<CRawDataPage*>();
    auto* logButton = qobject_cast<QPushButton*>(CDialogBuilder::Find(raw, IDC_LOG_BUTTON));
    ASSERT_NE(logButton, nullptr);
    logButton->click();
    pty.Send(before + overlong);
    ASSERT_TRUE(WaitUntil([&] { return messages.Texts().size() == 1; }));
    const std::string after =
        Sentence("GPGGA,120020.00,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
    pty.Send(after);
    ASSERT_TRUE(WaitForRaw(after));
    logButton->click();
    SetDocumentsFolder(QString());

    EXPECT_EQ(messages.Texts(), QStringList({"[Error] : " + QString::fromStdString(overlong)}));
    // The receiver's lines in order (the marker lines of the queries sent at
    // its first sentence stand among them).
    const auto received = [](const QString& text) {
        QStringList lines = text.split('\n');
        lines.removeIf([](const QString& line) { return !line.startsWith('$'); });
        return lines.join('\n').remove('\r').toStdString();
    };
    const std::string expected =
        received(QString::fromStdString(before + overlong + meanwhile + after));
    EXPECT_EQ(received(RawText()), expected);
    const QStringList logs = QDir(documents.path()).entryList({"GPSLogFile_*.txt"});
    ASSERT_EQ(logs.size(), 1);
    QFile logFile(documents.filePath(logs[0]));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(received(QString::fromLatin1(logFile.readAll())), expected);
}

TEST_F(MonitorDlgPtyTest, FloodOfBadSentencesChangesNothingAndStaysResponsive) {
    PtyPair pty;
    Make({{1, &pty}});
    Open("COM1");
    // Sentences without a checksum, garbage, NUL and high bytes, and a line
    // far over the line limit. Nothing here has a "*", so no line can pass the
    // checksum, not even one spliced from two by a line cut at its limit.
    std::string flood;
    for (int i = 0; i < 40; ++i) {
        flood += "$GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,\r\n";
        flood += "garbage without a dollar or line end \x01\x7f\xff\xfe ";
        flood += std::string("\0\0$GPGSV,9,9,\r\n", 15);
        flood += "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1\r\n";
    }
    flood += "$GPGGA," + std::string(6000, ',') + "\r\n";
    // The receiver sends it twenty times over as fast as the tty takes it; the
    // window is looked at while the flood arrives, and once it is all sent.
    std::atomic<int> floods{0};
    std::atomic<bool> sendFailed{false};
    std::thread receiver([&] {
        try {
            for (int i = 0; i < 20; ++i) {
                pty.Send(flood);
                ++floods;
            }
        } catch (const std::exception&) {
            sendFailed = true;  // the window stopped taking bytes
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return floods >= 1 || sendFailed; }, 20000));
    EXPECT_TRUE(Responsive());
    EXPECT_TRUE(WaitUntil([&] { return floods == 20 || sendFailed; }, 60000));
    receiver.join();
    EXPECT_FALSE(sendFailed);
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 0");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();

    // The receiver then recovers: once the backlog is through, the next good
    // sentence counts.
    ASSERT_TRUE(WaitUntil([&] { return dlg->Port()->m_ring.GetCount() == 0; }));
    Pump(300);
    pty.Send("\r\n" + kRmcFix);
    EXPECT_TRUE(WaitUntil([&] { return dlg->IsFixed(); }));
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 1");
}

// A receiver that holds XOFF at 38400 baud: SEND's bytes cannot go out. The
// write gives up after its timeout instead of waiting for good, so SIGTERM
// sent during it closes the window promptly, with the port given back as it
// was. (Should the write wait for good, the test sends XON after 5 s, so that
// it fails rather than hangs.)
TEST_F(MonitorDlgPtyTest, SigtermDuringASendHeldByXoffClosesTheWindowPromptly) {
    PtyPair com1;
    termios before{};
    ASSERT_EQ(tcgetattr(com1.Slave(), &before), 0);
    Make({{1, &com1}});
    dlg->SetCommandLineBaud(38400);
    CMonitorApp app;
    app.m_pMainWnd = dlg.get();
    const CQuitSignals quit(app);
    ASSERT_TRUE(quit.IsInstalled());
    Open("COM1");
    termios open{};
    ASSERT_EQ(tcgetattr(com1.Slave(), &open), 0);
    ASSERT_EQ(cfgetospeed(&open), B38400);
    ASSERT_NE(open.c_iflag & IXON, 0u);
    com1.Send("\x13");  // XOFF, and never XON
    Pump(50);

    std::atomic<bool> sendReturned{false};
    std::atomic<bool> released{false};
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        kill(getpid(), SIGTERM);
        for (int i = 0; i < 500 && !sendReturned; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!sendReturned) {
            released = true;
            com1.Send("\x11");
        }
    });
    QElapsedTimer sending;
    sending.start();
    c->sendButton->click();
    const qint64 sendMs = sending.elapsed();
    sendReturned = true;
    signaller.join();
    EXPECT_FALSE(released) << "SEND's write waited until XON";
    EXPECT_LT(sendMs, 1000);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->isVisible(); }, 2000))
        << "SIGTERM did not close the window";
    app.m_pMainWnd = nullptr;
    EXPECT_EQ(dlg->Port(), nullptr);

    termios after{};
    ASSERT_EQ(tcgetattr(com1.Slave(), &after), 0);
    ExpectSameSettings(after, before);
    int exclusive = -1;
    ASSERT_EQ(ioctl(com1.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

}  // namespace
