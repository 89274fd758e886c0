// CGpsPort on the scripted serial layer: every step of Open, Close and the
// reader can be made to fail here, so each state and failure path is driven
// without hardware.
#include "serial/CGpsPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "support/CScriptedSerialLayer.h"
#include "tests/serial/WaitFor.h"

namespace {

using namespace std::chrono_literals;
using Step = CScriptedSerialLayer::Step;

class CountingOwner : public IPortOwner {
public:
    void PostNotify(unsigned nMsg) override {
        lastMsg = nMsg;
        ++notifies;
    }
    void PostReaderError(const std::u16string& text) override {
        std::lock_guard lock(mutex);
        errors.push_back(text);
    }
    std::vector<std::u16string> Errors() {
        std::lock_guard lock(mutex);
        return errors;
    }

    std::atomic<int> notifies{0};
    std::atomic<unsigned> lastMsg{0};
    std::mutex mutex;
    std::vector<std::u16string> errors;
};

std::vector<std::uint8_t> Bytes(int count, int seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + seed) & 0xFF);
    }
    return bytes;
}

std::vector<std::uint8_t> Drain(CByteRing& ring) {
    std::vector<std::uint8_t> out;
    std::uint8_t b = 0;
    while (ring.Get(b)) {
        out.push_back(b);
    }
    return out;
}

class GpsPortScripted : public ::testing::Test {
protected:
    GpsPortScripted() {
        layer.AddDevice(u"COM3:");
        // Settings unlike the receiver's, so that applying and restoring show.
        before.BaudRate = 4800;
        before.ByteSize = 7;
        before.parity = Parity::Even;
        before.stopBits = StopBits::Two;
        before.fOutxCtsFlow = true;
        before.fTXContinueOnXoff = true;
        before.EofChar = 0x1A;
        before.EvtChar = 0x0A;
        before.ErrorChar = 0x3F;
        before.fNull = true;
        before.XonChar = 0x51;
        before.XoffChar = 0x53;
        layer.SetDeviceSettings(before);
    }

    // Held nothing: no port, no events, not running.
    void ExpectNothingHeld() {
        EXPECT_FALSE(port.m_bRunning);
        EXPECT_EQ(layer.OpenPorts(), 0);
        EXPECT_EQ(layer.OpenEvents(), 0);
    }

    CScriptedSerialLayer layer;
    SerialSettings before;
    CountingOwner owner;
    CGpsPort port{&owner, CGpsPort::WM_GPS_DATA, &layer};
};

TEST_F(GpsPortScripted, OpenConfiguresThePortAndCloseRestoresIt) {
    port.m_ring.Put(0x41);  // left from an earlier connection
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    EXPECT_TRUE(port.m_bRunning);
    EXPECT_EQ(layer.LastOpened(), u"COM3:");
    EXPECT_EQ(port.m_ring.GetCount(), 0);
    EXPECT_EQ(layer.OpenEvents(), 2);
    EXPECT_EQ(layer.QueueSizes(), (std::pair<int, int>{4096, 4096}));
    ASSERT_FALSE(layer.Purges().empty());
    EXPECT_EQ(layer.Purges().front(), kPurgeAll);

    const SerialTimeouts t = layer.Timeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 2u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);

    const SerialSettings s = layer.DeviceSettings();
    EXPECT_EQ(s.BaudRate, 9600);
    EXPECT_TRUE(s.fBinary);
    EXPECT_FALSE(s.fParity);
    EXPECT_TRUE(s.fOutX);
    EXPECT_TRUE(s.fInX);
    EXPECT_FALSE(s.fNull);
    EXPECT_EQ(s.fDtrControl, DtrControl::Enable);
    EXPECT_EQ(s.fRtsControl, RtsControl::Enable);
    EXPECT_EQ(s.XonLim, 100);
    EXPECT_EQ(s.XoffLim, 100);
    EXPECT_EQ(s.ByteSize, 8);
    EXPECT_EQ(s.parity, Parity::None);
    EXPECT_EQ(s.stopBits, StopBits::One);
    EXPECT_EQ(s.XonChar, 0x11);
    EXPECT_EQ(s.XoffChar, 0x13);
    // Kept from the port as it was.
    EXPECT_TRUE(s.fOutxCtsFlow);
    EXPECT_TRUE(s.fTXContinueOnXoff);
    EXPECT_EQ(s.EofChar, 0x1A);
    EXPECT_EQ(s.EvtChar, 0x0A);
    EXPECT_EQ(s.ErrorChar, 0x3F);

    ASSERT_TRUE(port.Close());
    ExpectNothingHeld();
    const SerialSettings after = layer.DeviceSettings();
    EXPECT_EQ(after.BaudRate, 4800);
    EXPECT_EQ(after.ByteSize, 7);
    EXPECT_EQ(after.parity, Parity::Even);
    EXPECT_EQ(after.stopBits, StopBits::Two);
    EXPECT_TRUE(after.fNull);
    EXPECT_EQ(after.XonChar, 0x51);
    EXPECT_FALSE(layer.Waiting());
}

TEST(GpsPortTimeouts, WriteMultiplierIs19200DividedByTheRate) {
    const struct {
        int baud;
        std::uint32_t multiplier;
    } cases[] = {{4800, 4}, {9600, 2}, {19200, 1}, {38400, 0}, {57600, 0}, {115200, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CGpsPort::TimeoutsFor(c.baud).WriteTotalTimeoutMultiplier, c.multiplier)
            << c.baud;
    }
}

TEST_F(GpsPortScripted, EachFailingStepOfOpenLeavesNothingHeldAndOpenCanBeRetried) {
    const struct {
        const char* what;
        Step step;
        int nth;
    } cases[] = {
        {"read event", Step::CreateEvent, 1},    {"write event", Step::CreateEvent, 2},
        {"device open", Step::Open, 1},          {"applying settings", Step::SetSettings, 1},
        {"reader thread", Step::StartThread, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        layer.Fail(c.step, c.nth);
        EXPECT_FALSE(port.Open(u"COM3", 9600));
        ExpectNothingHeld();
        EXPECT_EQ(layer.DeviceSettings().BaudRate, 4800);
        EXPECT_FALSE(port.Close());  // Closed: nothing to release
        layer.Succeed(c.step);
        ASSERT_TRUE(port.Open(u"COM3", 9600));
        ASSERT_TRUE(port.Close());
        ExpectNothingHeld();
    }
}

TEST_F(GpsPortScripted, StepsWhoseResultIsIgnoredDoNotStopOpen) {
    const Step ignored[] = {Step::SetEventMask, Step::SetupQueues, Step::Purge,
                            Step::ClearError,   Step::SetTimeouts, Step::GetSettings};
    for (Step step : ignored) {
        SCOPED_TRACE(static_cast<int>(step));
        layer.Fail(step, 1);  // the first call is Open's own
        EXPECT_TRUE(port.Open(u"COM3", 9600));
        EXPECT_TRUE(port.m_bRunning);
        layer.Succeed(step);
        EXPECT_TRUE(port.Close());
        ExpectNothingHeld();
    }
}

TEST_F(GpsPortScripted, NoDeviceOrBusyDeviceFailsThenAnotherOpenSucceeds) {
    EXPECT_FALSE(port.Open(u"COM9", 9600));
    ExpectNothingHeld();
    layer.SetBusy(u"COM3:", true);
    EXPECT_FALSE(port.Open(u"COM3", 9600));
    ExpectNothingHeld();
    layer.SetBusy(u"COM3:", false);
    EXPECT_TRUE(port.Open(u"COM3", 9600));
    EXPECT_TRUE(port.Close());
}

TEST_F(GpsPortScripted, OpenWhileOpenIsRefusedAndKeepsTheConnection) {
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    EXPECT_FALSE(port.Open(u"COM3", 9600));
    EXPECT_TRUE(port.m_bRunning);
    layer.Feed({0x24});
    EXPECT_TRUE(WaitFor([&] { return port.m_ring.GetCount() == 1; }));
    EXPECT_TRUE(port.Close());
    ExpectNothingHeld();
}

TEST_F(GpsPortScripted, CloseOfANeverOpenedPortFailsAndChangesNothing) {
    EXPECT_FALSE(port.Close());
    EXPECT_EQ(layer.Calls(Step::Purge), 0);
    EXPECT_EQ(layer.Calls(Step::SetSettings), 0);
    ExpectNothingHeld();
}

TEST_F(GpsPortScripted, FailedPurgeLeavesThePortStuckUntilCloseSucceeds) {
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    layer.Fail(Step::Purge);
    EXPECT_FALSE(port.Close());
    // Stuck: port and events held, settings not restored, reader ended.
    EXPECT_FALSE(port.m_bRunning);
    EXPECT_EQ(layer.OpenPorts(), 1);
    EXPECT_EQ(layer.OpenEvents(), 2);
    EXPECT_EQ(layer.DeviceSettings().BaudRate, 9600);
    const int notifies = owner.notifies;
    layer.Feed({1, 2, 3});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(owner.notifies, notifies);
    EXPECT_EQ(port.m_ring.GetCount(), 0);

    EXPECT_TRUE(port.Close());
    ExpectNothingHeld();
    EXPECT_EQ(layer.DeviceSettings().BaudRate, 4800);
}

TEST_F(GpsPortScripted, FailedHandleCloseKeepsThePortAndDestructionRetries) {
    {
        CGpsPort local(&owner, CGpsPort::WM_GPS_DATA, &layer);
        ASSERT_TRUE(local.Open(u"COM3", 9600));
        layer.Fail(Step::Close);
        EXPECT_FALSE(local.Close());
        EXPECT_FALSE(local.m_bRunning);
        EXPECT_EQ(layer.OpenPorts(), 1);
        EXPECT_EQ(layer.OpenEvents(), 0);         // released before the handle
        EXPECT_FALSE(local.Open(u"COM3", 9600));  // still stuck on the old port
        EXPECT_EQ(layer.OpenPorts(), 1);
    }
    EXPECT_EQ(layer.OpenPorts(), 0);
}

TEST_F(GpsPortScripted, DestroyingAnOpenPortEndsTheReaderAndReleasesEverything) {
    {
        CGpsPort local(&owner, CGpsPort::WM_GPS_DATA, &layer);
        ASSERT_TRUE(local.Open(u"COM3", 9600));
        ASSERT_TRUE(WaitFor([&] { return layer.Waiting(); }));
    }
    EXPECT_EQ(layer.OpenPorts(), 0);
    EXPECT_EQ(layer.OpenEvents(), 0);
    EXPECT_EQ(layer.DeviceSettings().BaudRate, 4800);
}

TEST_F(GpsPortScripted, ReaderThatCannotSetItsEventMaskReportsAndLeavesTheConnectionOpen) {
    layer.Fail(Step::SetEventMask, 2);  // 1 is Open's, 2 the reader's
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    ASSERT_TRUE(WaitFor([&] { return !owner.Errors().empty(); }));
    EXPECT_EQ(owner.Errors(),
              std::vector<std::u16string>{u"Error while creating ThreadWatchComm, COM3:"});
    EXPECT_TRUE(port.m_bRunning);  // Open without reader
    EXPECT_EQ(layer.Calls(Step::WaitEvent), 0);
    layer.Feed({1, 2, 3});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(owner.notifies, 0);
    EXPECT_EQ(port.m_ring.GetCount(), 0);

    EXPECT_TRUE(port.Close());
    ExpectNothingHeld();
}

// Stores `count` bytes in the ring through the reader, a chunk at a time, each
// waited for; returns them.
std::vector<std::uint8_t> FillThroughReader(CScriptedSerialLayer& layer, CountingOwner& owner,
                                            int count) {
    std::vector<std::uint8_t> stored;
    for (int left = count; left > 0;) {
        const int n = std::min(left, CGpsPort::kChunkSize);
        const std::vector<std::uint8_t> piece = Bytes(n, left);
        stored.insert(stored.end(), piece.begin(), piece.end());
        const int seen = owner.notifies;
        layer.Feed(piece);
        EXPECT_TRUE(WaitFor([&] { return owner.notifies > seen; }));
        left -= n;
    }
    return stored;
}

TEST_F(GpsPortScripted, ChunkIsStoredWholeWhenItFitsAndWaitsWholeForRoomWhenItDoesNot) {
    // With k bytes stored, a chunk of 8191 - k fits exactly; 8192 - k does not:
    // the reader then tells the window, and stores the chunk once the window
    // has taken bytes out. Nothing is lost either way.
    const struct {
        int stored;
        int chunk;
        bool fits;
    } cases[] = {{7191, 1000, true}, {7192, 1000, false}, {8191, 1, false}, {0, 1024, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(port.Open(u"COM3", 9600));
        const std::vector<std::uint8_t> stored = FillThroughReader(layer, owner, c.stored);
        ASSERT_EQ(port.m_ring.GetCount(), c.stored);

        const std::vector<std::uint8_t> last = Bytes(c.chunk, 99);
        const int seen = owner.notifies;
        layer.Feed(last);
        ASSERT_TRUE(WaitFor([&] { return owner.notifies > seen; }));
        EXPECT_EQ(owner.notifies, seen + 1);
        if (c.fits) {
            std::vector<std::uint8_t> expected = stored;
            expected.insert(expected.end(), last.begin(), last.end());
            EXPECT_EQ(Drain(port.m_ring), expected);
        } else {
            // Told while the chunk waits: the ring holds only what was there.
            // (Taken byte by byte as the window does; the chunk may follow
            // as soon as there is room for it.)
            EXPECT_EQ(port.m_ring.GetCount(), c.stored);
            std::vector<std::uint8_t> taken;
            std::uint8_t b = 0;
            for (int i = 0; i < c.stored && port.m_ring.Get(b); ++i) {
                taken.push_back(b);
            }
            EXPECT_EQ(taken, stored);
            ASSERT_TRUE(WaitFor([&] { return owner.notifies == seen + 2; }));
            EXPECT_EQ(Drain(port.m_ring), last);
        }
        EXPECT_EQ(port.LostBytes(), 0u);
        ASSERT_TRUE(port.Close());
    }
}

TEST_F(GpsPortScripted, CloseEndsAReaderThatWaitsForRoomAndCountsTheChunkLost) {
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    const std::vector<std::uint8_t> stored = FillThroughReader(layer, owner, 8000);
    const int seen = owner.notifies;
    layer.Feed(Bytes(500, 7));
    ASSERT_TRUE(WaitFor([&] { return owner.notifies > seen; }));  // now waiting

    // Nobody takes bytes out: Close alone must end the wait.
    std::atomic<bool> closed{false};
    bool closeOk = false;
    std::thread closer([&] {
        closeOk = port.Close();
        closed = true;
    });
    const bool ended = WaitFor([&] { return closed.load(); }, 10000ms);
    EXPECT_TRUE(ended) << "Close waited for a reader that waits for room";
    if (!ended) {
        Drain(port.m_ring);  // lets the reader go on, so that Close can end
    }
    closer.join();
    EXPECT_TRUE(closeOk);
    EXPECT_EQ(port.LostBytes(), 500u);
    EXPECT_EQ(Drain(port.m_ring), stored);
    ExpectNothingHeld();
}

// A receiver that never pauses, and a window that keeps up with it: the
// reader's inner loop must still see Close.
TEST_F(GpsPortScripted, CloseEndsAReaderWhoseReadsNeverRunDry) {
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    std::atomic<bool> draining{true};
    std::thread window([&] {
        while (draining) {
            Drain(port.m_ring);
        }
    });
    layer.SetEndlessRead(true);
    layer.SignalRxChar();
    ASSERT_TRUE(WaitFor([&] { return layer.Calls(Step::Read) > 100; }));  // in the inner loop

    std::atomic<bool> closed{false};
    bool closeOk = false;
    std::thread closer([&] {
        closeOk = port.Close();
        closed = true;
    });
    const bool ended = WaitFor([&] { return closed.load(); }, 10000ms);
    EXPECT_TRUE(ended) << "Close waited for a reader that never ran dry";
    if (!ended) {
        layer.SetEndlessRead(false);  // lets the reader's loop end, so that Close can
    }
    closer.join();
    draining = false;
    window.join();
    EXPECT_TRUE(closeOk);
    ExpectNothingHeld();
}

TEST_F(GpsPortScripted, WakeUpWithNothingToReadStillNotifiesOnce) {
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    ASSERT_TRUE(WaitFor([&] { return layer.Waiting(); }));
    layer.SignalRxChar();
    ASSERT_TRUE(WaitFor([&] { return owner.notifies == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(owner.notifies, 1);
    EXPECT_EQ(owner.lastMsg, CGpsPort::WM_GPS_DATA);
    EXPECT_EQ(port.m_ring.GetCount(), 0);
    EXPECT_TRUE(port.Close());
}

TEST_F(GpsPortScripted, FailedWaitsArePacedAndCloseStillWorks) {
    layer.Fail(Step::WaitEvent, 1, -1);  // the device went away
    // A busy machine can make Close slow to be seen ending: then the whole
    // run is tried again. Pacing is judged every time: the time four failed
    // waits take can only grow on a busy machine.
    bool judged = false;
    for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        const int calls = layer.Calls(Step::WaitEvent);
        const auto opened = std::chrono::steady_clock::now();
        ASSERT_TRUE(port.Open(u"COM3", 9600));
        ASSERT_TRUE(WaitFor([&] { return layer.Calls(Step::WaitEvent) >= calls + 4; }, 10000ms));
        // Three pauses of about 100 ms between them, not a spin.
        EXPECT_GE(std::chrono::steady_clock::now() - opened, 290ms);
        EXPECT_TRUE(port.m_bRunning);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(port.Close());
        judged = std::chrono::steady_clock::now() - start < 1s;
        ExpectNothingHeld();
    }
    EXPECT_TRUE(judged) << "Close took a second or more three times";
}

TEST_F(GpsPortScripted, ReadAndWriteReportWhatWasTransferred) {
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    const std::string cmd = "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(cmd.data());
    EXPECT_EQ(port.Write(bytes, 34), 34);
    EXPECT_EQ(layer.Written(), std::vector<std::uint8_t>(cmd.begin(), cmd.end()));

    layer.SetWriteLimit(10);  // the write timed out part way
    EXPECT_EQ(port.Write(bytes, 34), 10);

    layer.Fail(Step::Write);
    const int clears = layer.Calls(Step::ClearError);
    EXPECT_EQ(port.Write(bytes, 34), 0);
    EXPECT_EQ(layer.Calls(Step::ClearError), clears + 1);
    ASSERT_TRUE(port.Close());

    // Without a connection nothing is written.
    EXPECT_EQ(port.Write(bytes, 34), 0);
    EXPECT_EQ(layer.Written().size(), 44u);
}

TEST_F(GpsPortScripted, FailedReadIsDroppedAndTheReaderGoesOn) {
    ASSERT_TRUE(port.Open(u"COM3", 9600));
    ASSERT_TRUE(WaitFor([&] { return layer.Waiting(); }));
    layer.Fail(Step::Read);
    const int clears = layer.Calls(Step::ClearError);
    layer.Feed({1, 2, 3});
    // The failed read clears the error state; the bytes it did not take are
    // read at the next wake-up.
    ASSERT_TRUE(WaitFor([&] { return owner.notifies >= 1; }));
    EXPECT_GE(layer.Calls(Step::ClearError), clears + 2);  // count, then the error
    layer.Feed({4});
    ASSERT_TRUE(WaitFor([&] { return port.m_ring.GetCount() == 4; }));
    EXPECT_EQ(Drain(port.m_ring), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(port.Close());
}

}  // namespace
