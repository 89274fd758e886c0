// The termios layer on real pseudo-terminals.
#include "platform/CPosixSerialLayer.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/CPortState.h"
#include "platform/CPortTable.h"
#include "platform/CTtyRescue.h"
#include "platform/PtyPair.h"

namespace {

using namespace std::chrono_literals;

class PosixLayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(table.AddExplicit(5, pty.Path()));
    }
    void SetSlave(const termios& t) { ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &t), 0); }

    PtyPair pty;
    CPortTable table;
    CPosixSerialLayer layer{table};
};

// Starting points for the round trip: the pty as it comes, and two unlike it.
std::vector<termios> StartingSettings(const termios& fresh) {
    std::vector<termios> all{fresh};
    termios odd = fresh;
    cfmakeraw(&odd);
    cfsetispeed(&odd, B1200);
    cfsetospeed(&odd, B1200);
    odd.c_cflag = (odd.c_cflag & ~(CSIZE | CLOCAL)) | CS7 | PARENB | PARODD | CRTSCTS;
    odd.c_cc[VMIN] = 0;
    odd.c_cc[VTIME] = 5;
    all.push_back(odd);
    termios cooked = fresh;
    cfsetispeed(&cooked, B4800);
    cfsetospeed(&cooked, B4800);
    cooked.c_iflag |= IXON | IXANY | ICRNL;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
    cooked.c_cflag |= CSTOPB;
    cooked.c_cc[VSTART] = 0x01;
    cooked.c_cc[VEOF] = 0x1A;
    all.push_back(cooked);
    return all;
}

TEST_F(PosixLayer, SettingsReadAndWrittenBackLeaveTheTtyExactlyAsItWas) {
    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    ASSERT_NE(port, nullptr);
    int n = 0;
    for (const termios& start : StartingSettings(pty.SlaveTermios())) {
        SCOPED_TRACE(n++);
        SetSlave(start);
        const termios before = pty.SlaveTermios();
        SerialSettings saved;
        ASSERT_TRUE(layer.GetSettings(port, saved));
        ASSERT_TRUE(layer.SetSettings(port, saved));
        EXPECT_TRUE(SameTermios(pty.SlaveTermios(), before));

        // Through the receiver's settings and back.
        SerialSettings receiver = saved;
        receiver.BaudRate = 9600;
        receiver.fBinary = true;
        receiver.fOutX = receiver.fInX = true;
        receiver.ByteSize = 8;
        receiver.parity = Parity::None;
        receiver.stopBits = StopBits::One;
        receiver.XonChar = 0x11;
        receiver.XoffChar = 0x13;
        ASSERT_TRUE(layer.SetSettings(port, receiver));
        EXPECT_FALSE(SameTermios(pty.SlaveTermios(), before));
        ASSERT_TRUE(layer.SetSettings(port, saved));
        EXPECT_TRUE(SameTermios(pty.SlaveTermios(), before));
    }
    EXPECT_TRUE(layer.Close(port));
}

TEST_F(PosixLayer, SettingsAreReadAsTheTtyHasThem) {
    termios t = pty.SlaveTermios();
    cfmakeraw(&t);
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    // A pty always runs 8 bits without parity, whatever is asked.
    t.c_cflag |= CRTSCTS | CSTOPB | CLOCAL;
    t.c_iflag |= IXOFF | INPCK;
    t.c_cc[VSTOP] = 0x05;
    SetSlave(t);

    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    ASSERT_NE(port, nullptr);
    SerialSettings s;
    ASSERT_TRUE(layer.GetSettings(port, s));
    EXPECT_EQ(s.BaudRate, 1200);
    EXPECT_TRUE(s.fBinary);
    EXPECT_EQ(s.ByteSize, 8);
    EXPECT_EQ(s.parity, Parity::None);
    EXPECT_EQ(s.stopBits, StopBits::Two);
    EXPECT_TRUE(s.fOutxCtsFlow);
    EXPECT_TRUE(s.fParity);
    EXPECT_FALSE(s.fOutX);
    EXPECT_TRUE(s.fInX);
    EXPECT_EQ(s.XoffChar, 0x05);
    EXPECT_TRUE(layer.Close(port));
}

TEST_F(PosixLayer, EveryBaudRateTheSystemOffersAndNoOther) {
    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    ASSERT_NE(port, nullptr);
    SerialSettings s;
    ASSERT_TRUE(layer.GetSettings(port, s));
    for (int baud : {50, 110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400,
                     460800, 921600, 1000000, 4000000}) {
        s.BaudRate = baud;
        ASSERT_TRUE(layer.SetSettings(port, s)) << baud;
        SerialSettings now;
        ASSERT_TRUE(layer.GetSettings(port, now));
        EXPECT_EQ(now.BaudRate, baud);
        s = now;
    }
    const termios before = pty.SlaveTermios();
    for (int baud : {0, -9600, 12345, 9601, 5000000}) {
        s.BaudRate = baud;
        EXPECT_FALSE(layer.SetSettings(port, s)) << baud;
        EXPECT_TRUE(SameTermios(pty.SlaveTermios(), before)) << baud;
    }
    EXPECT_TRUE(layer.Close(port));
}

TEST_F(PosixLayer, DiscardingNulBytesIsRefused) {
    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    ASSERT_NE(port, nullptr);
    SerialSettings s;
    ASSERT_TRUE(layer.GetSettings(port, s));
    s.fNull = true;
    EXPECT_FALSE(layer.SetSettings(port, s));
    EXPECT_TRUE(layer.Close(port));
}

TEST_F(PosixLayer, ProbeOpensExclusivelyAndLetsGoAtOnce) {
    char file[] = "/tmp/quenvar-notatty-XXXXXX";
    const int fileFd = mkstemp(file);
    ASSERT_GE(fileFd, 0);
    close(fileFd);
    ASSERT_TRUE(table.AddExplicit(6, file));
    ASSERT_TRUE(table.AddExplicit(8, "/dev/nonexistent-quenvar-tty"));
    const int descriptors = OpenDescriptorCount();

    EXPECT_TRUE(layer.Probe(u"COM5"));
    EXPECT_TRUE(layer.Probe(u"COM5:"));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    int exclusive = -1;
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);

    EXPECT_FALSE(layer.Probe(u"COM6"));  // not a tty
    EXPECT_FALSE(layer.Probe(u"COM8"));  // no device at the path
    EXPECT_FALSE(layer.Probe(u"COM9"));  // no entry
    EXPECT_FALSE(layer.Probe(u"COMX"));
    EXPECT_EQ(layer.Open(u"COM6:"), nullptr);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    // In use by another program: not listed.
    const int other = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(layer.Probe(u"COM5"));
    close(other);
    EXPECT_TRUE(layer.Probe(u"COM5"));
    unlink(file);
}

// How another program can hold a tty: the lock this program takes too, the
// tty's exclusive flag (which root's open passes by), or both.
struct HoldCase {
    const char* name;
    bool lock;
    bool exclusive;
};

TEST_F(PosixLayer, APortAnotherProgramHoldsIsInUseAndKeepsItsHold) {
    const HoldCase cases[] = {
        {"flock", true, false}, {"TIOCEXCL", false, true}, {"both", true, true}};
    for (const HoldCase& hc : cases) {
        SCOPED_TRACE(hc.name);
        const int other = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(other, 0);
        if (hc.lock) {
            ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
        }
        if (hc.exclusive) {
            ASSERT_EQ(ioctl(other, TIOCEXCL), 0);
        }

        EXPECT_FALSE(layer.Probe(u"COM5"));
        EXPECT_EQ(layer.Open(u"COM5:"), nullptr);
        EXPECT_LT(CPosixSerialLayer::OpenExclusive(pty.Path()), 0);
        EXPECT_EQ(errno, EBUSY);
        const CPortState state = CPosixSerialLayer::Examine(pty.Path());
        EXPECT_EQ(state.GetKind(), CPortState::Kind::InUse) << state.Text();
        ASSERT_TRUE(layer.LastProbe(u"COM5"));
        EXPECT_EQ(layer.LastProbe(u"COM5")->GetKind(), CPortState::Kind::InUse);

        // The other program's hold is as it was.
        int exclusive = -1;
        ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, hc.exclusive ? 1 : 0);
        // The flag outlives the descriptor while the tty stays open elsewhere.
        ioctl(other, TIOCNXCL);
        close(other);
    }
    // Released, the port is free, and this program's own hold goes with it.
    EXPECT_TRUE(layer.Probe(u"COM5"));
    EXPECT_TRUE(layer.LastProbe(u"COM5")->IsFree());
    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    ASSERT_NE(port, nullptr);
    int exclusive = -1;
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    EXPECT_TRUE(layer.Close(port));
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

TEST_F(PosixLayer, ExamineTellsWhatTheDeviceIs) {
    char file[] = "/tmp/quenvar-notatty-XXXXXX";
    const int fileFd = mkstemp(file);
    ASSERT_GE(fileFd, 0);
    close(fileFd);
    const struct {
        std::string path;
        CPortState::Kind kind;
    } cases[] = {
        {pty.Path(), CPortState::Kind::Free},
        {"/dev/null", CPortState::Kind::NotSerial},
        {file, CPortState::Kind::NotSerial},
        {"/dev/nonexistent-quenvar-tty", CPortState::Kind::Missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CPosixSerialLayer::Examine(c.path).GetKind(), c.kind) << c.path;
    }
    unlink(file);
    EXPECT_FALSE(layer.LastProbe(u"COM5"));  // not probed yet
    EXPECT_FALSE(layer.Probe(u"COM9"));      // no entry
    EXPECT_FALSE(layer.LastProbe(u"COM9"));
}

// A child process that opens the pty's slave side (and keeps the master
// inherited from this one when `keepMaster`), sets the exclusive flag when
// `exclusive`, and then either waits to be killed or, `endAtOnce`, ends
// without taking the flag off, as a killed program does.
pid_t HoldInChild(const PtyPair& pty, bool keepMaster, bool exclusive, bool endAtOnce) {
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (!keepMaster) {
            close(pty.Master());
        }
        const int fd = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || (exclusive && ioctl(fd, TIOCEXCL) != 0)) {
            _exit(1);
        }
        (void)!write(ready[1], "x", 1);
        if (endAtOnce) {
            _exit(0);
        }
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    const bool ok = pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!ok) {
        return -1;
    }
    if (endAtOnce) {
        waitpid(pid, nullptr, 0);
    }
    return pid;
}

// Ends the child however the test ends.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A program killed while it held the pty left its exclusive flag behind: the
// pty keeps it while its master is open. Nobody holds this side now, so the
// flag is cleared with a word on standard error and the port opens; the
// program on the master side (a simulator, which keeps a descriptor of this
// side too) is no holder. A program that holds this side is one, and is
// named.
TEST_F(PosixLayer, AnExclusiveFlagLeftByAnEndedProgramIsClearedAndThePortOpens) {
    pty.CloseSlave();
    const ChildGuard simulator{HoldInChild(pty, true, false, false)};
    ASSERT_GT(simulator.pid, 0);
    ASSERT_GT(HoldInChild(pty, false, true, true), 0);  // ended with the flag set

    EXPECT_EQ(CPortState::FindHolders(pty.Path()), std::vector<CPortState::Holder>{});
    testing::internal::CaptureStderr();
    EXPECT_TRUE(layer.Probe(u"COM5"));
    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": " + pty.Path() +
                        ": exclusive flag left by an ended program; cleared\n");
    EXPECT_TRUE(layer.Close(port));

    // Held by a program on this side: in use, and that program is named.
    const ChildGuard holder{HoldInChild(pty, false, true, false)};
    ASSERT_GT(holder.pid, 0);
    EXPECT_EQ(layer.Open(u"COM5:"), nullptr);
    const CPortState state = CPosixSerialLayer::Examine(pty.Path());
    EXPECT_EQ(state.GetKind(), CPortState::Kind::InUse);
    ASSERT_EQ(state.Holders().size(), 1u) << state.Text();
    EXPECT_EQ(state.Holders()[0].pid, holder.pid);
}

// A program that dies of a signal it can catch (a crash, an abort) while it
// holds a port gives the tty its settings back and takes its exclusive flag
// off on the way out.
TEST_F(PosixLayer, ACrashGivesTheTtyItsSettingsBackAndTakesTheFlagOff) {
    const termios before = pty.SlaveTermios();
    for (const int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = fork();
        if (pid == 0) {
            CTtyRescue::Install();
            ISerialLayer::PortHandle port = layer.Open(u"COM5:");
            SerialSettings settings;
            if (port == nullptr || !layer.GetSettings(port, settings)) {
                _exit(3);
            }
            settings.BaudRate = 115200;
            settings.fOutX = settings.fInX = true;
            if (!layer.SetSettings(port, settings)) {
                _exit(4);
            }
            raise(signal);
            _exit(5);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Dead of the signal (or, in a sanitizer build, reported by it).
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) < 3))
            << status;
        EXPECT_TRUE(SameTermios(pty.SlaveTermios(), before));
        int exclusive = -1;
        ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ioctl(pty.Slave(), TIOCNXCL);
        ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &before), 0);
    }
}

// A port path that leads to a regular file (a link such as /dev/rfcomm7 to a
// file) or a FIFO is not a serial device, and is never opened to find that out.
TEST_F(PosixLayer, OnlyCharacterDevicesAreOpened) {
    char folder[] = "/tmp/quenvar-i23-probe-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/file";
    const std::string link = std::string(folder) + "/rfcomm7";
    const std::string fifo = std::string(folder) + "/fifo";
    close(open(file.c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder, IN_OPEN), 0);
    for (const std::string& path : {link, fifo}) {
        EXPECT_EQ(CPosixSerialLayer::Examine(path).GetKind(), CPortState::Kind::NotSerial) << path;
    }
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a path was opened";
    close(watch);
    unlink(link.c_str());
    unlink(file.c_str());
    unlink(fifo.c_str());
    rmdir(folder);
}

// A close that fails leaves the port held and usable, so that the caller can
// try again: here its descriptor was closed behind the layer's back, and put
// back afterwards.
TEST_F(PosixLayer, AFailedCloseKeepsThePortHeldAndValid) {
    const int before = OpenDescriptorCount();
    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    ASSERT_NE(port, nullptr);
    const int tty = OtherDescriptorOnTheDevice(pty.Slave());
    ASSERT_GE(tty, 0);
    ASSERT_EQ(close(tty), 0);

    EXPECT_FALSE(layer.Close(port));
    ASSERT_TRUE(layer.SetEventMask(port, 0));  // still valid, its wake-up still open
    unsigned events = 99;
    ASSERT_TRUE(layer.WaitEvent(port, events));
    EXPECT_EQ(events, 0u);
    EXPECT_FALSE(layer.Close(port));

    ASSERT_EQ(dup2(pty.Slave(), tty), tty);
    EXPECT_TRUE(layer.Close(port));
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(PosixLayer, ClearingTheEventMaskWakesAWaitingReader) {
    termios raw = pty.SlaveTermios();
    cfmakeraw(&raw);
    SetSlave(raw);
    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(layer.SetEventMask(port, kEvRxChar));
    unsigned events = 0;
    ASSERT_TRUE(layer.WaitEvent(port, events));  // the mask change itself
    EXPECT_EQ(events, 0u);

    ASSERT_TRUE(pty.WriteMaster("$GP"));
    ASSERT_TRUE(layer.WaitEvent(port, events));
    EXPECT_EQ(events, kEvRxChar);
    int waiting = 0;
    ASSERT_TRUE(layer.ClearError(port, &waiting));
    EXPECT_EQ(waiting, 3);
    ASSERT_TRUE(layer.Purge(port, kPurgeAll));
    ASSERT_TRUE(layer.ClearError(port, &waiting));
    EXPECT_EQ(waiting, 0);

    std::atomic<bool> woke{false};
    std::thread reader([&] {
        unsigned got = 99;
        const bool ok = layer.WaitEvent(port, got);
        woke = ok && got == 0;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(woke);
    ASSERT_TRUE(layer.SetEventMask(port, 0));
    reader.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(layer.Close(port));
}

TEST_F(PosixLayer, AVanishedDeviceFailsTheWaitButStillPurgesAndCloses) {
    ISerialLayer::PortHandle port = layer.Open(u"COM5:");
    ASSERT_NE(port, nullptr);
    SerialSettings saved;
    ASSERT_TRUE(layer.GetSettings(port, saved));
    ASSERT_TRUE(layer.SetEventMask(port, kEvRxChar));
    unsigned events = 0;
    ASSERT_TRUE(layer.WaitEvent(port, events));  // the mask change
    pty.CloseMaster();

    // The wait fails by itself; one that blocks is woken by the mask change
    // after a generous time, and fails the test.
    std::atomic<bool> done{false};
    bool waited = true;
    std::thread waiter([&] {
        unsigned got = 0;
        waited = layer.WaitEvent(port, got);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(done) << "WaitEvent blocked on the vanished device";
    if (!done) {
        layer.SetEventMask(port, 0);
    }
    waiter.join();
    EXPECT_FALSE(waited);
    std::uint8_t buffer[16];
    EXPECT_EQ(layer.Read(port, buffer, sizeof buffer).count, 0);
    const std::uint8_t cmd[] = {'$', '\r', '\n'};
    EXPECT_FALSE(layer.Write(port, cmd, 3).ok);
    EXPECT_TRUE(layer.Purge(port, kPurgeAll));
    layer.SetSettings(port, saved);  // may fail: the tty is gone
    EXPECT_TRUE(layer.Close(port));
}

}  // namespace
