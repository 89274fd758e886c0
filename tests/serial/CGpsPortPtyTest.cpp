// CGpsPort on the POSIX layer over real pseudo-terminals: the master side
// plays the receiver.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/PtyPair.h"
#include "serial/CGpsPort.h"
#include "tests/serial/WaitFor.h"

namespace {

using namespace std::chrono_literals;

class CountingOwner : public IPortOwner {
public:
    void PostNotify(unsigned) override { ++notifies; }
    void PostReaderError(const std::u16string&) override { ++errors; }
    std::atomic<int> notifies{0};
    std::atomic<int> errors{0};
};

void DrainInto(CByteRing& ring, std::vector<std::uint8_t>& out) {
    const int count = ring.GetCount();
    std::uint8_t b = 0;
    for (int i = 0; i < count && ring.Get(b); ++i) {
        out.push_back(b);
    }
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const std::string kColdReset = "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";

class GpsPortPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(table.AddExplicit(7, pty.Path()));
    }

    PtyPair pty;
    CPortTable table;
    CPosixSerialLayer layer{table};
    CountingOwner owner;
    CGpsPort port{&owner, CGpsPort::WM_GPS_DATA, &layer};
};

TEST_F(GpsPortPty, OpenByComNameAppliesTheReceiverSettingsAndCloseRestoresThemExactly) {
    // Start from settings unlike the receiver's: 4800 baud, two stop bits,
    // line editing, echo (a pty keeps no other character size or parity).
    termios start = pty.SlaveTermios();
    cfsetispeed(&start, B4800);
    cfsetospeed(&start, B4800);
    start.c_cflag |= CSTOPB;
    start.c_iflag = (start.c_iflag & ~(IXON | IXOFF)) | ICRNL;
    start.c_lflag |= ICANON | ECHO;
    start.c_cc[VSTART] = 0x51;
    ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &start), 0);
    const termios before = pty.SlaveTermios();

    ASSERT_TRUE(port.Open(u"COM7", 9600));
    EXPECT_TRUE(port.m_bRunning);
    const termios open = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&open), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetispeed(&open), static_cast<speed_t>(B9600));
    EXPECT_EQ(open.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(open.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(open.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(open.c_iflag & (ICRNL | INPCK | ISTRIP), 0u);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(open.c_oflag & OPOST, 0u);
    EXPECT_EQ(open.c_cc[VSTART], 0x11);
    EXPECT_EQ(open.c_cc[VSTOP], 0x13);
    int exclusive = 0;
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    ASSERT_TRUE(port.Close());
    EXPECT_FALSE(port.m_bRunning);
    EXPECT_TRUE(SameTermios(pty.SlaveTermios(), before));
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

// The port's descriptor closed behind its back: Close fails at the purge and
// the port stays stuck (held, not running, no second Open) until a Close
// succeeds, here once the descriptor is back.
TEST_F(GpsPortPty, AFailedCloseLeavesThePortStuckUntilACloseSucceeds) {
    const termios before = pty.SlaveTermios();
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    const int tty = OtherDescriptorOnTheDevice(pty.Slave());
    ASSERT_GE(tty, 0);
    ASSERT_EQ(close(tty), 0);

    EXPECT_FALSE(port.Close());
    EXPECT_FALSE(port.m_bRunning);
    EXPECT_FALSE(port.Open(u"COM7", 9600));
    EXPECT_FALSE(port.Close());

    ASSERT_EQ(dup2(pty.Slave(), tty), tty);
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(SameTermios(pty.SlaveTermios(), before));
    int exclusive = -1;
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_EQ(OtherDescriptorOnTheDevice(pty.Slave()), -1);
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    EXPECT_TRUE(port.Close());
}

TEST_F(GpsPortPty, ARecordedLogArrivesInTheRingInOrderAcrossManyWakeUps) {
    std::ifstream in(QUENVAR_TESTDATA "/nmea/haicom-305N.log", std::ios::binary);
    std::vector<std::uint8_t> sent((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    ASSERT_GT(sent.size(), 10000u);
    // Every byte value besides DC1 and DC3, which XON/XOFF takes for itself.
    for (int b = 0; b < 256; ++b) {
        if (b != 0x11 && b != 0x13) {
            sent.push_back(static_cast<std::uint8_t>(b));
        }
    }

    ASSERT_TRUE(port.Open(u"COM7", 9600));
    std::vector<std::uint8_t> received;
    std::size_t offset = 0;
    int pieces = 0;
    for (std::size_t size = 1; offset < sent.size(); size = size * 3 % 2999 + 1, ++pieces) {
        const std::size_t n = std::min(size, sent.size() - offset);
        ASSERT_TRUE(pty.WriteMaster(sent.data() + offset, n));
        offset += n;
        ASSERT_TRUE(WaitFor([&] {
            DrainInto(port.m_ring, received);
            return received.size() == offset;
        })) << "after "
            << offset << " bytes, got " << received.size();
    }
    EXPECT_EQ(received, sent);
    EXPECT_GE(owner.notifies, pieces);
    EXPECT_GT(pieces, 10);
    ASSERT_TRUE(port.Close());
}

// A receiver in a binary protocol sends DC1 and DC3 as data: with XON/XOFF
// off they arrive, every byte of them; at a new speed it stays off, and the
// next open has it on again.
TEST_F(GpsPortPty, WithXonXoffOffEveryByteValueArrives) {
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    EXPECT_TRUE(port.XonXoff());
    ASSERT_TRUE(port.SetXonXoff(false));
    EXPECT_EQ(pty.SlaveTermios().c_iflag & (IXON | IXOFF), 0u);
    ASSERT_TRUE(port.SetBaudRate(38400));
    EXPECT_EQ(pty.SlaveTermios().c_iflag & (IXON | IXOFF), 0u);
    std::vector<std::uint8_t> sent;
    for (int b = 0; b < 256; ++b) {
        sent.push_back(static_cast<std::uint8_t>(b));
    }
    sent.insert(sent.end(), {0x13, 0x13, 0x11, 0x13});
    ASSERT_TRUE(pty.WriteMaster(sent.data(), sent.size()));
    std::vector<std::uint8_t> received;
    ASSERT_TRUE(WaitFor([&] {
        DrainInto(port.m_ring, received);
        return received.size() >= sent.size();
    })) << "got " << received.size() << " of " << sent.size();
    EXPECT_EQ(received, sent);
    ASSERT_TRUE(port.Close());
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    EXPECT_TRUE(port.XonXoff());
    EXPECT_EQ(pty.SlaveTermios().c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    ASSERT_TRUE(port.Close());
}

TEST_F(GpsPortPty, AWindowSlowerThanTheReceiverLosesNothing) {
    // The receiver sends far more than the ring holds while the window takes
    // bytes out only now and then: the reader waits for room, the tty holds
    // the receiver back, and every byte arrives in order.
    std::vector<std::uint8_t> sent(300000);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<std::uint8_t>('0' + i % 61);
    }
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    std::atomic<bool> allSent{false};
    std::thread sender([&] { allSent = pty.WriteMaster(sent.data(), sent.size()); });
    std::vector<std::uint8_t> received;
    const bool whole = WaitFor(
        [&] {
            DrainInto(port.m_ring, received);
            std::this_thread::sleep_for(5ms);
            return received.size() >= sent.size();
        },
        60000ms);
    if (!whole) {
        pty.CloseMaster();  // lets a sender that is held back end
    }
    sender.join();
    EXPECT_TRUE(allSent);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(port.LostBytes(), 0u);
    ASSERT_TRUE(port.Close());
}

TEST_F(GpsPortPty, AResetCommandArrivesAtTheReceiver) {
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(kColdReset.data());
    EXPECT_EQ(port.Write(bytes, 34), 34);
    EXPECT_EQ(pty.ReadMaster(34, 1000ms), kColdReset);
    ASSERT_TRUE(port.Close());
}

TEST_F(GpsPortPty, AReceiverThatSentXoffMakesTheWriteGiveUpAfter68Ms) {
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(kColdReset.data());
    // The line discipline takes bytes in order: once the byte after XOFF has
    // reached the ring, XOFF has stopped the output.
    ASSERT_TRUE(pty.WriteMaster("\x13" "A"));
    ASSERT_TRUE(WaitFor([&] { return port.m_ring.GetCount() == 1; }));

    // The write may never return early; a busy machine can make it return
    // late, and then it is tried again.
    std::string written;
    bool judged = false;
    for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        const auto start = std::chrono::steady_clock::now();
        const int n = port.Write(bytes, 34);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(n, 34);
        EXPECT_GE(took, 67ms);  // 34 bytes x 2 ms
        written += kColdReset.substr(0, static_cast<std::size_t>(std::max(n, 0)));
        judged = took < 1s;
    }
    EXPECT_TRUE(judged) << "the write took a second or more three times";
    EXPECT_EQ(pty.ReadMaster(written.size(), 3000ms), written);

    ASSERT_TRUE(pty.WriteMaster("\x11" "B"));
    ASSERT_TRUE(WaitFor([&] { return port.m_ring.GetCount() == 2; }));
    EXPECT_EQ(port.Write(bytes, 34), 34);
    EXPECT_EQ(pty.ReadMaster(34, 3000ms), kColdReset);
    ASSERT_TRUE(port.Close());
}

// Above 19200 baud the port's timeouts are 0, which never means "wait for
// good": a receiver that holds XOFF makes the write give up after 100 ms and
// the bytes' time, at every speed.
TEST_F(GpsPortPty, AReceiverHoldingXoffAbove19200BaudMakesTheWriteGiveUp) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(kColdReset.data());
    for (const int baud : {38400, 115200, 921600}) {
        SCOPED_TRACE(testing::Message() << baud << " baud");
        ASSERT_TRUE(port.Open(u"COM7", baud));
        ASSERT_TRUE(pty.WriteMaster("\x13" "A"));
        ASSERT_TRUE(WaitFor([&] { return port.m_ring.GetCount() == 1; }));
        std::atomic<int> written{-1};
        const auto start = std::chrono::steady_clock::now();
        std::thread writer([&] { written = port.Write(bytes, 34); });
        const bool ended = WaitFor([&] { return written.load() >= 0; }, 3000ms);
        const auto took = std::chrono::steady_clock::now() - start;
        if (!ended) {
            ASSERT_TRUE(pty.WriteMaster("\x11"));  // lets the stuck write end
        }
        writer.join();
        EXPECT_TRUE(ended) << "the write waited for good";
        EXPECT_LT(written.load(), 34);
        EXPECT_GE(took, 100ms);
        ASSERT_TRUE(pty.WriteMaster("\x11" "B"));
        ASSERT_TRUE(port.Close());
        pty.ReadMaster(34, 200ms);  // what went out before the XOFF took hold
    }
}

TEST_F(GpsPortPty, APortInUseFailsToOpenAndLeavesNothingHeld) {
    const int descriptors = OpenDescriptorCount();
    const int other = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // another program has it

    EXPECT_FALSE(port.Open(u"COM7", 9600));
    EXPECT_FALSE(port.m_bRunning);
    EXPECT_EQ(OpenDescriptorCount(), descriptors + 1);
    close(other);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    ASSERT_TRUE(port.Open(u"COM7", 9600));
    CGpsPort second(&owner, CGpsPort::WM_GPS_DATA, &layer);
    EXPECT_FALSE(second.Open(u"COM7", 9600));
    EXPECT_FALSE(second.m_bRunning);
    ASSERT_TRUE(port.Close());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(GpsPortPty, ASecondOpenAfterAFailedOneSucceeds) {
    EXPECT_FALSE(port.Open(u"COM8", 9600));  // no such entry
    ASSERT_TRUE(table.AddExplicit(9, "/dev/nonexistent-tty"));
    EXPECT_FALSE(port.Open(u"COM9", 9600));   // entry without a device
    EXPECT_FALSE(port.Open(u"COM7", 12345));  // a rate the system does not offer
    EXPECT_FALSE(port.m_bRunning);
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    EXPECT_TRUE(port.m_bRunning);
    ASSERT_TRUE(port.Close());
}

TEST_F(GpsPortPty, CloseDuringABurstEndsTheReaderPromptly) {
    std::atomic<bool> stop{false};
    std::atomic<long> bytes{0};
    const int flags = fcntl(pty.Master(), F_GETFL);
    ASSERT_EQ(fcntl(pty.Master(), F_SETFL, flags | O_NONBLOCK), 0);
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    std::thread sender([&] {
        std::vector<std::uint8_t> block(4096, '$');
        while (!stop) {
            const ssize_t n = write(pty.Master(), block.data(), block.size());
            if (n > 0) {
                bytes += n;
            }
        }
    });
    // The window takes bytes out as they come, so the reader keeps reading.
    std::atomic<bool> closed{false};
    std::thread window([&] {
        std::vector<std::uint8_t> taken;
        while (!closed) {
            DrainInto(port.m_ring, taken);
            taken.clear();
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(WaitFor([&] { return owner.notifies > 20 && bytes > 100000; }));

    // Close ends the reader while the sender goes on sending. (How long it
    // takes is measured by the reader benchmark.)
    bool closeOk = false;
    std::thread closer([&] {
        closeOk = port.Close();
        closed = true;
    });
    const bool ended = WaitFor([&] { return closed.load(); }, 10000ms);
    EXPECT_TRUE(ended) << "Close waited while the sender went on";
    if (!ended) {
        stop = true;  // lets a reader that waits for a pause end
    }
    closer.join();
    window.join();
    EXPECT_TRUE(closeOk);
    EXPECT_FALSE(port.m_bRunning);
    const int count = port.m_ring.GetCount();
    const int notifies = owner.notifies;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(port.m_ring.GetCount(), count);  // no Put after Close
    EXPECT_EQ(owner.notifies, notifies);
    stop = true;
    sender.join();
}

TEST_F(GpsPortPty, ADeviceThatVanishesMidStreamIdlesUntilClosed) {
    const int descriptors = OpenDescriptorCount();
    ASSERT_TRUE(port.Open(u"COM7", 9600));
    ASSERT_TRUE(pty.WriteMaster("$GPGGA,1*00\r\n"));
    ASSERT_TRUE(WaitFor([&] { return port.m_ring.GetCount() == 13; }));

    pty.CloseMaster();  // unplugged
    // A reader that spins takes the CPU all the time; a figure over the
    // limit can also come from a busy machine, so it is measured again.
    double cpu = 0.0;
    for (int attempt = 0; attempt < 3 && (attempt == 0 || cpu >= 0.1); ++attempt) {
        const double cpuBefore = ProcessCpuSeconds();
        std::this_thread::sleep_for(500ms);
        cpu = ProcessCpuSeconds() - cpuBefore;
    }
    EXPECT_LT(cpu, 0.1) << "the reader spins on the vanished device";
    EXPECT_TRUE(port.m_bRunning);

    // Close also ends a reader that pauses between failed waits (how soon is
    // checked on the scripted layer).
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.m_bRunning);
    EXPECT_EQ(OpenDescriptorCount(), descriptors - 1);  // the master is gone too
}

TEST_F(GpsPortPty, DestroyingAnOpenPortRestoresTheTty) {
    const termios before = pty.SlaveTermios();
    {
        CGpsPort local(&owner, CGpsPort::WM_GPS_DATA, &layer);
        ASSERT_TRUE(local.Open(u"COM7", 9600));
        ASSERT_TRUE(pty.WriteMaster("$GPRMC\r\n"));
        ASSERT_TRUE(WaitFor([&] { return local.m_ring.GetCount() == 8; }));
    }
    EXPECT_TRUE(SameTermios(pty.SlaveTermios(), before));
    // Free again for the next program.
    EXPECT_TRUE(port.Open(u"COM7", 9600));
    EXPECT_TRUE(port.Close());
}

// The device goes away and comes back at another path under the same COM
// number: Reopen opens it there at the speed the port was opened with; with
// nothing to open it leaves the port closed, holding nothing.
TEST(GpsPortReopen, OpensTheSameNameAgainAtTheSameSpeed) {
    PtyPair first, second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    CPortTable table;
    CPosixSerialLayer layer{table};
    CountingOwner owner;
    CGpsPort port{&owner, CGpsPort::WM_GPS_DATA, &layer};
    EXPECT_FALSE(port.Reopen());  // nothing opened yet
    EXPECT_FALSE(port.IsHeld());

    // The entry's path is a link, as a by-id name is; it is pointed elsewhere
    // as the system does when the device comes back.
    char pattern[] = "/tmp/quenvar-reopen-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string link = dir + "/usb-gps-if00";
    std::filesystem::create_symlink(first.Path(), link);
    ASSERT_TRUE(table.AddExplicit(3, link));
    ASSERT_TRUE(port.Open(u"COM3", 4800));
    EXPECT_EQ(port.PortName(), u"COM3");

    first.CloseMaster();
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second.Path(), link);
    ASSERT_TRUE(port.Reopen());
    EXPECT_TRUE(port.m_bRunning);
    const termios reopened = second.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&reopened), static_cast<speed_t>(B4800));
    ASSERT_TRUE(second.WriteMaster("$GPGGA,1*00\r\n"));
    EXPECT_TRUE(WaitFor([&] { return port.m_ring.GetCount() == 13; }));

    second.CloseMaster();
    std::filesystem::remove(link);
    EXPECT_FALSE(port.Reopen());
    EXPECT_FALSE(port.m_bRunning);
    EXPECT_FALSE(port.IsHeld());
    EXPECT_FALSE(port.Close());  // closed already
    std::filesystem::remove_all(dir);
}

}  // namespace
