// A receiver session whose owner opens the port and times the speed search
// (the window's way), over the scripted serial layer: the search goes round
// until a good sentence, the family is asked once a sentence shows the speed,
// the session's marker lines are told apart from the receiver's lines, and a
// reset leaves restarting the count to the owner.

#include "session/CReceiverSession.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "receivers/CReceiverCommands.h"
#include "receivers/NmeaCommand.h"
#include "support/CScriptedSerialLayer.h"

namespace {

std::string Sentence(const std::string& body) {
    const std::vector<std::uint8_t> bytes = NmeaCommand(body);
    return std::string(bytes.begin(), bytes.end());
}

std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The reader thread's notifications, counted.
struct Notify : IPortOwner {
    void PostNotify(unsigned) override { ++count; }
    void PostReaderError(const std::u16string&) override { ++count; }
    std::atomic<int> count{0};
};

struct Recorder : IReceiverSessionEvents {
    void OnLineShown(const std::u16string& line) override { lines.push_back(Narrow(line)); }
    void OnMarkerShown(const std::u16string& line) override { markers.push_back(Narrow(line)); }
    void OnState(SessionState s) override { states.push_back(s); }
    void OnCountAdvanced() override { ++counted; }
    void OnResetSent() override { ++resets; }
    void OnCountersRestarted() override { ++restarts; }
    void OnDeviceGone() override { device.push_back("gone"); }
    void OnDeviceBack(const std::string& path) override { device.push_back("back " + path); }
    void OnReopenRefused(const std::string& path) override { device.push_back("refused " + path); }

    std::vector<std::string> lines;
    std::vector<std::string> markers;
    std::vector<SessionState> states;
    int counted = 0;
    int resets = 0;
    int restarts = 0;
    std::vector<std::string> device;
};

class ReceiverSessionOwnerTest : public ::testing::Test {
protected:
    ReceiverSessionOwnerTest() {
        layer.AddDevice(u"COM1:");
        session.SetEvents(&events);
        session.SetLocalClock([] { return CReceiverSession::TimeOfDay{12, 0, 1, 234}; });
    }

    // Feeds the bytes and takes them as the owner does when told.
    void Receive(const std::string& bytes) {
        const std::size_t before = events.lines.size();
        std::size_t lines = 0;
        for (char c : bytes) {
            lines += c == '\n';
        }
        layer.Feed(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (events.lines.size() < before + lines && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            session.TakeReceived();
        }
        ASSERT_EQ(events.lines.size(), before + lines);
    }

    std::vector<std::uint8_t> Queries() const {
        std::vector<std::uint8_t> asked;
        for (ReceiverFamily family : kAllFamilies) {
            if (const auto query = CReceiverCommands::Identify(family)) {
                asked.insert(asked.end(), query->bytes.begin(), query->bytes.end());
            }
        }
        return asked;
    }

    CScriptedSerialLayer layer;
    Notify notify;
    double now = 100.0;
    CReceiverSession session{layer, notify, [this] { return now; },
                             [] { return std::int64_t{1717243200000}; }};
    Recorder events;
};

const std::string kRmcVoid = Sentence("GPRMC,120000.000,V,,,,,,,010624,,,N");
const std::string kRmcFix =
    Sentence("GPRMC,120001.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A");

// With the speed left to it, the search goes on round after round (it never
// gives up), ends at the first good sentence, which is the first the counters
// count, and only then is the receiver asked for its family.
TEST_F(ReceiverSessionOwnerTest, TheSearchGoesRoundUntilAGoodSentenceAndThenTheFamilyIsAsked) {
    ASSERT_TRUE(session.OpenPort(u"COM1", 0));
    EXPECT_EQ(session.State(), SessionState::Speed);
    EXPECT_TRUE(session.SearchingSpeed());
    EXPECT_EQ(session.Baud(), CSpeedSearch::kOrder[0]);
    for (std::size_t i = 1; i <= CSpeedSearch::kCount + 1; ++i) {
        ASSERT_TRUE(session.SpeedTimeUp());
        EXPECT_EQ(session.Baud(), CSpeedSearch::kOrder[i % CSpeedSearch::kCount]);
    }
    EXPECT_EQ(session.State(), SessionState::Speed);
    EXPECT_TRUE(layer.Written().empty()) << "nothing asked before the speed is known";

    Receive("$GPRMC,garbage*00\r\n");
    EXPECT_TRUE(session.SearchingSpeed()) << "a bad checksum tells no speed";
    const int restartsBefore = events.restarts;
    Receive(kRmcVoid);
    EXPECT_FALSE(session.SearchingSpeed());
    EXPECT_FALSE(session.SpeedTimeUp());
    EXPECT_EQ(session.State(), SessionState::Ready);
    EXPECT_EQ(events.restarts, restartsBefore + 1);
    EXPECT_EQ(session.Received().Sentences(), 1);
    EXPECT_EQ(session.Received().ChecksumFailures(), 0);
    EXPECT_EQ(layer.Written(), Queries());
    EXPECT_EQ(events.markers.size(), 2u) << "a marker line per query";
    EXPECT_EQ(events.lines.size(), 2u) << "the markers are no received lines";
    EXPECT_FALSE(session.FamilyKnown());

    Receive(kRmcVoid);
    EXPECT_EQ(layer.Written(), Queries()) << "asked once";

    session.Port().Close();
    session.PortClosed();
    EXPECT_EQ(session.State(), SessionState::Closed);
}

// A family chosen is never asked for; a speed chosen is used at once.
TEST_F(ReceiverSessionOwnerTest, AChosenFamilyAndSpeedNeedNothingFound) {
    session.SetFamilyChoice(ReceiverFamily::Ublox);
    ASSERT_TRUE(session.OpenPort(u"COM1", 38400));
    EXPECT_EQ(session.State(), SessionState::Ready);
    EXPECT_EQ(session.Baud(), 38400);
    EXPECT_FALSE(session.SpeedTimeUp());
    Receive(kRmcVoid + kRmcVoid);
    EXPECT_TRUE(layer.Written().empty());
    EXPECT_TRUE(session.FamilyKnown());
    EXPECT_EQ(session.FamilyInEffect(), ReceiverFamily::Ublox);

    // Choosing Auto on the open port searches again from the first speed.
    session.ChooseSpeed(0);
    EXPECT_EQ(session.State(), SessionState::Speed);
    EXPECT_EQ(session.Baud(), CSpeedSearch::kOrder[0]);
    session.ChooseSpeed(4800);
    EXPECT_EQ(session.State(), SessionState::Ready);
    EXPECT_EQ(session.Baud(), 4800);
}

// A reset is the family's in effect with its marker line; the owner is told
// and restarts the count itself, which a hand reset's run then counts from.
TEST_F(ReceiverSessionOwnerTest, AResetIsToldToTheOwnerWhoRestartsTheCount) {
    EXPECT_FALSE(session.SendReset(ResetKind::Cold)) << "no port open";
    session.SetFamilyChoice(ReceiverFamily::MediaTek);
    ASSERT_TRUE(session.OpenPort(u"COM1", 9600));
    Receive(kRmcVoid + kRmcVoid);
    EXPECT_EQ(session.Count(), 2);
    EXPECT_EQ(events.counted, 2);

    const auto sent = session.SendReset(ResetKind::Cold);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->bytes, CReceiverCommands::Reset(ReceiverFamily::MediaTek, ResetKind::Cold).bytes);
    EXPECT_EQ(events.resets, 1);
    ASSERT_EQ(events.markers.size(), 1u);
    EXPECT_EQ(events.markers[0].rfind("# 12:00:01.234 sent Cold reset (MediaTek): ", 0), 0u)
        << events.markers[0];
    session.Poll();
    EXPECT_EQ(session.Count(), 2) << "the owner restarts it, not the session's own clock";

    session.Campaign().ResetSent(ResetKind::Cold, 60.0, *sent);
    session.RestartCount();
    EXPECT_EQ(session.Count(), 0);
    Receive(kRmcVoid);
    now += 5.0;
    Receive(kRmcFix);
    EXPECT_EQ(session.Count(), 2);
    ASSERT_EQ(session.Campaign().Runs().size(), 1u);
    EXPECT_EQ(session.Campaign().Runs()[0].result, RunResult::Fixed);
    EXPECT_EQ(session.Campaign().Runs()[0].rmcCount, 2);
}

// A scratch folder whose files stand in for device nodes.
struct DeviceFolder {
    DeviceFolder() {
        char pattern[] = "/tmp/quenvar-i26c-owner-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~DeviceFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string Plug(const std::string& name) const {
        std::ofstream(path + "/" + name).put('x');
        return path + "/" + name;
    }
    std::string path;
};

// The window's way with a device watcher: the device gone is waited for (the
// port held, the run going on, failing only when still away at its timeout);
// back but refused is said and tried again; back, the port is opened again
// with its marker line; another device at the path is gone and back at once.
TEST_F(ReceiverSessionOwnerTest, ADeviceGoneIsWaitedForAndOpenedAgainWhenBack) {
    DeviceFolder dev;
    std::string where = dev.Plug("ttyUSB0");
    session.SetLocator([&where] { return where; });
    session.SetDeviceWatch({true, true, "device gone"});
    session.SetFamilyChoice(ReceiverFamily::Sirf);
    ASSERT_TRUE(session.OpenPort(u"COM1", 9600));
    const auto sent = session.SendReset(ResetKind::Cold);
    ASSERT_TRUE(sent);
    session.Campaign().ResetSent(ResetKind::Cold, 10.0, *sent);
    events.markers.clear();
    session.WatchDevice();
    EXPECT_FALSE(session.DeviceGone());

    std::remove(where.c_str());
    session.WatchDevice();
    EXPECT_TRUE(session.DeviceGone());
    EXPECT_EQ(events.device, std::vector<std::string>{"gone"});
    EXPECT_EQ(layer.OpenPorts(), 1) << "held while away";
    now += 9.0;
    session.TickCampaign();
    EXPECT_TRUE(session.Campaign().Meter().Running()) << "the run goes on while away";
    now += 1.5;
    session.TickCampaign();
    ASSERT_EQ(session.Campaign().Runs().size(), 1u);
    EXPECT_EQ(session.Campaign().Runs()[0].result, RunResult::Failed);
    EXPECT_EQ(session.Campaign().Runs()[0].reason, "device gone and not back within the timeout");

    layer.SetBusy(u"COM1:", true);
    dev.Plug("ttyUSB0");
    session.WatchDevice();
    EXPECT_TRUE(session.DeviceGone());
    EXPECT_EQ(events.device.back(), "refused " + where);
    layer.SetBusy(u"COM1:", false);
    session.WatchDevice();
    EXPECT_FALSE(session.DeviceGone());
    EXPECT_EQ(events.device.back(), "back " + where);
    EXPECT_EQ(layer.OpenPorts(), 1);
    EXPECT_TRUE(session.Port().m_bRunning);
    EXPECT_EQ(events.markers, std::vector<std::string>{"# 12:00:01.234 reopened COM1 (" + where + ")\r\n"});
    session.WatchDevice();
    EXPECT_EQ(events.device.size(), 3u) << "back once";

    // Replaced between two looks: another file at the path the locator gives.
    const std::string other = dev.Plug("ttyUSB3");
    where = other;
    session.WatchDevice();
    EXPECT_FALSE(session.DeviceGone());
    EXPECT_EQ(events.device, (std::vector<std::string>{"gone", "refused " + dev.path + "/ttyUSB0",
                                                       "back " + dev.path + "/ttyUSB0",
                                                       "back " + other}));
    Receive(kRmcVoid);
    EXPECT_EQ(events.lines.back(), kRmcVoid) << "the data goes on";
}

// Without a watcher of the devices (the window given a port table only): the
// device gone fails the open run at once, with the owner's reason, and the
// port is not opened again.
TEST_F(ReceiverSessionOwnerTest, ADeviceGoneFailsTheRunAtOnceWhenNotWaitedFor) {
    DeviceFolder dev;
    const std::string where = dev.Plug("gps");
    session.SetLocator([&where] { return where; });
    session.SetDeviceWatch({false, false, "device gone"});
    session.SetFamilyChoice(ReceiverFamily::Sirf);
    ASSERT_TRUE(session.OpenPort(u"COM1", 9600));
    const auto sent = session.SendReset(ResetKind::Cold);
    ASSERT_TRUE(sent);
    session.Campaign().ResetSent(ResetKind::Cold, 60.0, *sent);
    std::remove(where.c_str());
    session.WatchDevice();
    EXPECT_TRUE(session.DeviceGone());
    ASSERT_EQ(session.Campaign().Runs().size(), 1u);
    EXPECT_EQ(session.Campaign().Runs()[0].reason, "device gone");
    dev.Plug("gps");
    const int opens = layer.Calls(CScriptedSerialLayer::Step::Open);
    session.WatchDevice();
    EXPECT_TRUE(session.DeviceGone());
    EXPECT_EQ(layer.Calls(CScriptedSerialLayer::Step::Open), opens);
    session.Port().Close();
    session.PortClosed();
    EXPECT_FALSE(session.DeviceGone());
}

}  // namespace
