// A receiver session whose owner opens the port and times the speed search
// (the window's way), over the scripted serial layer: the search goes round
// until a good sentence, the family is asked once a sentence shows the speed,
// the session's marker lines are told apart from the receiver's lines, and a
// reset leaves restarting the count to the owner.

#include "session/CReceiverSession.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CPortTable.h"
#include "receivers/CReceiverCommands.h"
#include "receivers/NmeaCommand.h"
#include "receivers/UbxFrame.h"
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
    void OnOutputAwaited() override { ++outputWaits; }
    void OnOutputOutcome(const std::string& outcome) override { outputOutcomes.push_back(outcome); }
    void OnDeviceBack(const std::string& path) override { device.push_back("back " + path); }
    void OnReopenRefused(const std::string& path) override { device.push_back("refused " + path); }

    std::vector<std::string> lines;
    std::vector<std::string> markers;
    std::vector<SessionState> states;
    int counted = 0;
    int resets = 0;
    int restarts = 0;
    std::vector<std::string> device;
    int outputWaits = 0;
    std::vector<std::string> outputOutcomes;
};

class ReceiverSessionOwnerTest : public ::testing::Test {
protected:
    ReceiverSessionOwnerTest() {
        layer.AddDevice(u"COM1:");
        session.SetEvents(&events);
        session.SetLocalClock([] { return CReceiverSession::TimeOfDay{12, 0, 1, 234}; });
    }

    // Feeds the bytes and takes them as the owner does when told, until
    // `lines` more lines were shown (by default one a line feed).
    void Receive(const std::string& bytes, std::size_t lines = 0) {
        const std::size_t before = events.lines.size();
        if (lines == 0) {
            for (char c : bytes) {
                lines += c == '\n';
            }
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

// UBX-MON-VER's poll: class 0x0A, id 0x04, no payload.
const std::vector<std::uint8_t> kMonVerPoll = {0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34};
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
    // Not asked its family; asked its version once, as it has not said it.
    EXPECT_EQ(layer.Written(), kMonVerPoll);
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

std::string Frame(std::uint8_t messageClass, std::uint8_t id, const std::vector<std::uint8_t>& payload) {
    const std::vector<std::uint8_t> bytes = UbxFrame(messageClass, id, payload);
    return std::string(bytes.begin(), bytes.end());
}

// A MON-VER answer: software and hardware versions, one extension.
std::string MonVer() {
    std::vector<std::uint8_t> payload(100, 0);
    const std::string texts[] = {"ROM CORE 3.01 (107888)", "00080000", "PROTVER=18.00"};
    const std::size_t at[] = {0, 30, 40};
    for (int i = 0; i < 3; ++i) {
        std::copy(texts[i].begin(), texts[i].end(), payload.begin() + at[i]);
    }
    return Frame(0x0A, 0x04, payload);
}

// What the receiver is sent at OPEN, by what it is chosen as and what it
// sends first: left to detection and unknown, every family's query; a u-blox
// receiver, chosen or known by a frame, that has not said its version, the
// MON-VER poll once; nothing to a receiver of another family or to one that
// said its version.
TEST_F(ReceiverSessionOwnerTest, AUbloxReceiverIsAskedItsVersionOnceAnOpenAndNoOtherIs) {
    const std::string navDop = Frame(0x01, 0x04, std::vector<std::uint8_t>(18, 0x01));
    const std::string mediaTek = Sentence("PMTK011,MTKGPS");
    const std::string banner = Sentence("GPTXT,01,01,02,u-blox ag - www.u-blox.com");
    struct Case {
        const char* legend;
        std::optional<ReceiverFamily> family;
        std::vector<std::string> received;  // each one line or frame
        std::vector<std::uint8_t> sent;
    };
    const Case cases[] = {
        {"Auto, NMEA first", std::nullopt, {kRmcVoid, kRmcVoid}, Queries()},
        {"Auto, NMEA then frames", std::nullopt, {kRmcVoid, navDop, navDop, kRmcVoid}, Queries()},
        {"Auto, a frame first", std::nullopt, {navDop, kRmcVoid, navDop}, kMonVerPoll},
        {"Auto, the u-blox banner first", std::nullopt, {banner, kRmcVoid}, kMonVerPoll},
        {"Auto, MON-VER first", std::nullopt, {MonVer(), navDop}, {}},
        {"Auto, MediaTek", std::nullopt, {mediaTek, kRmcVoid}, {}},
        {"SiRF", ReceiverFamily::Sirf, {kRmcVoid, kRmcVoid}, {}},
        {"MediaTek", ReceiverFamily::MediaTek, {kRmcVoid, kRmcVoid}, {}},
        {"u-blox, NMEA", ReceiverFamily::Ublox, {kRmcVoid, navDop, kRmcVoid}, kMonVerPoll},
        {"u-blox, MON-VER first", ReceiverFamily::Ublox, {MonVer(), kRmcVoid}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.legend);
        const std::size_t before = layer.Written().size();
        session.SetFamilyChoice(k.family);
        ASSERT_TRUE(session.OpenPort(u"COM1", 9600));
        EXPECT_EQ(layer.Written().size(), before) << "nothing before the first good line";
        for (const std::string& bytes : k.received) {
            Receive(bytes, 1);
        }
        const std::vector<std::uint8_t> written = layer.Written();
        EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + static_cast<long>(before), written.end()),
                  k.sent);
        session.Port().Close();
        session.PortClosed();
    }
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
    // A receiver chosen as u-blox is opened again as at OPEN, without XON/XOFF.
    session.SetFamilyChoice(ReceiverFamily::Ublox);
    ASSERT_TRUE(session.XonXoff());
    const std::string other = dev.Plug("ttyUSB3");
    where = other;
    session.WatchDevice();
    EXPECT_FALSE(session.DeviceGone());
    EXPECT_FALSE(session.XonXoff());
    EXPECT_EQ(events.device, (std::vector<std::string>{"gone", "refused " + dev.path + "/ttyUSB0",
                                                       "back " + dev.path + "/ttyUSB0",
                                                       "back " + other}));
    Receive(kRmcVoid);
    EXPECT_EQ(events.lines.back(), kRmcVoid) << "the data goes on";
}

// A device that went away and came back is a new byte stream: the half UBX
// frame and the half line the old one left are joined to none of the new
// one's bytes, and its first sentence is shown whole, its checksum good.
TEST_F(ReceiverSessionOwnerTest, TheOldDevicesHalfFrameIsDroppedWhenADeviceComesBack) {
    DeviceFolder dev;
    const std::string where = dev.Plug("ttyUSB0");
    session.SetLocator([&where] { return where; });
    session.SetDeviceWatch({true, true, "device gone"});
    session.SetFamilyChoice(ReceiverFamily::Sirf);
    ASSERT_TRUE(session.OpenPort(u"COM1", 9600));
    Receive(kRmcVoid);
    // A NAV-PVT of 92 payload bytes cut after 50 of them, then a cut line.
    std::vector<std::uint8_t> cut = {0xB5, 0x62, 0x01, 0x07, 0x5C, 0x00};
    cut.resize(cut.size() + 50, 0);
    const std::string line = "$GPGGA,cut mid li";
    cut.insert(cut.end(), line.begin(), line.end());
    layer.Feed(cut);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((layer.PendingChunks() > 0 || session.Port().m_ring.GetCount() > 0) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        session.TakeReceived();
    }
    ASSERT_EQ(layer.PendingChunks(), 0u);

    std::remove(where.c_str());
    session.WatchDevice();
    ASSERT_TRUE(session.DeviceGone());
    dev.Plug("ttyUSB0");
    session.WatchDevice();
    ASSERT_FALSE(session.DeviceGone());
    const std::uint64_t failures = session.GetCounters().checksumFailures;
    const std::string gga =
        Sentence("GPGGA,213037.00,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
    Receive(gga, 1);
    EXPECT_EQ(events.lines.back(), gga);
    EXPECT_TRUE(session.Pipeline().LastChecksumOk());
    EXPECT_EQ(session.GetCounters().checksumFailures, failures);
}

// What a receiver said of itself (its texts, the family found from them) is
// not carried over to whatever comes back on the path; it is, when the device
// back has the by-id name of the one that went.
TEST_F(ReceiverSessionOwnerTest, TheTextsOfADeviceGoneStayOnlyWithTheSameReceiver) {
    struct Case {
        const char* legend;
        std::string name;  // where the locator finds the device
        bool kept;
    };
    const Case cases[] = {
        {"a device path tells nothing of what is behind it", "ttyUSB0", false},
        {"the same by-id name is the same receiver", "serial/by-id/usb-GPS_7-if00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        DeviceFolder dev;
        std::filesystem::create_directories(dev.path + "/serial/by-id");
        const std::string where = dev.Plug(c.name);
        session.SetLocator([&where] { return where; });
        session.SetDeviceWatch({true, true, "device gone"});
        session.SetFamilyChoice(std::nullopt);
        ASSERT_TRUE(session.OpenPort(u"COM1", 9600));
        Receive(Sentence("PSRFTXT,Version:GSW3.5.0"));
        ASSERT_EQ(session.DescribeReceiver().source, FamilySource::Detected);

        std::remove(where.c_str());
        session.WatchDevice();
        ASSERT_TRUE(session.DeviceGone());
        dev.Plug(c.name);
        session.WatchDevice();
        ASSERT_FALSE(session.DeviceGone());
        const ReceiverDescription r = session.DescribeReceiver();
        if (c.kept) {
            EXPECT_EQ(r.source, FamilySource::Detected);
            EXPECT_EQ(r.versions, std::vector<std::string>{"Version:GSW3.5.0"});
        } else {
            EXPECT_EQ(r.source, FamilySource::Assumed);
            EXPECT_TRUE(r.versions.empty());
            // Asked what it is at its first sentence, as at OPEN.
            const std::size_t written = layer.Written().size();
            Receive(kRmcVoid);
            EXPECT_GT(layer.Written().size(), written);
        }
        session.Port().Close();
        session.PortClosed();
    }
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

// The receiver as the runs' records and the log's header tell it: the port
// opened last, its device and by-id name from the owner's port table, the
// speed only while the port is open, and how the family is known.
TEST_F(ReceiverSessionOwnerTest, TheReceiverIsDescribedFromThePortTable) {
    DeviceFolder dev;
    std::filesystem::create_directories(dev.path + "/serial/by-id");
    const std::string device = dev.Plug("ttyUSB0");
    std::filesystem::create_symlink("../../ttyUSB0", dev.path + "/serial/by-id/usb-GPS_7-if00");
    CPortTable table;
    table.AddPresentDevices(dev.path, dev.path + "/no-sys");
    ASSERT_EQ(table.Lookup(u"COM1").value_or(""), device);
    session.SetPortTable(&table);
    session.SetProgram("Quenvar 9.9");

    ReceiverDescription r = session.DescribeReceiver();
    EXPECT_EQ(r.program, "Quenvar 9.9");
    EXPECT_EQ(r.comName, "");
    EXPECT_EQ(r.devicePath, "");
    EXPECT_EQ(r.baud, 0);

    ASSERT_TRUE(session.OpenPort(u"COM1", 38400));
    r = session.DescribeReceiver();
    EXPECT_EQ(r.comName, "COM1");
    EXPECT_EQ(r.devicePath, device);
    EXPECT_EQ(r.byId, "usb-GPS_7-if00");
    EXPECT_EQ(r.baud, 38400);
    EXPECT_EQ(r.family, ReceiverFamily::Sirf);
    EXPECT_EQ(r.source, FamilySource::Assumed);
    session.SetFamilyChoice(ReceiverFamily::Ublox);
    r = session.DescribeReceiver();
    EXPECT_EQ(r.family, ReceiverFamily::Ublox);
    EXPECT_EQ(r.source, FamilySource::Chosen);

    session.Port().Close();
    session.PortClosed();
    r = session.DescribeReceiver();
    EXPECT_EQ(r.comName, "COM1") << "the port opened last";
    EXPECT_EQ(r.devicePath, device);
    EXPECT_EQ(r.baud, 0) << "closed";
}

// A UBX frame of class and id with its payload and checksum.
std::vector<std::uint8_t> UbxFrame(std::uint8_t cls, std::uint8_t id,
                                   const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> frame = {0xB5, 0x62, cls, id,
                                       static_cast<std::uint8_t>(payload.size() & 0xFF),
                                       static_cast<std::uint8_t>(payload.size() >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::size_t i = 2; i < frame.size(); ++i) {
        a = static_cast<std::uint8_t>(a + frame[i]);
        b = static_cast<std::uint8_t>(b + a);
    }
    frame.push_back(a);
    frame.push_back(b);
    return frame;
}

// Setting a u-blox receiver's Output: with its version unknown, MON-VER is
// asked first and, without an answer in time, the older generation's
// commands go out; each is answered in turn (ACK or NAK of its own class and
// id), the outcome told once all are; a wait that runs out is "no answer",
// and a command the port does not take is "not sent".
TEST_F(ReceiverSessionOwnerTest, TheUbloxOutputsCommandsAreSentAndTheirAnswersAwaited) {
    session.SetFamilyChoice(ReceiverFamily::Ublox);
    ASSERT_TRUE(session.OpenPort(u"COM1", 9600));
    const auto monVer = CReceiverCommands::Identify(ReceiverFamily::Ublox);
    ASSERT_TRUE(monVer);
    const auto commands = CUbloxOutput::Commands(CUbloxOutput::Output::Ubx, std::nullopt);
    ASSERT_FALSE(commands.empty());
    std::vector<std::uint8_t> all;
    for (const auto& c : commands) {
        all.insert(all.end(), c.begin(), c.end());
    }
    // The answers to the commands: ACK for each, or a NAK for the last.
    const auto answers = [&](bool nakLast) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const bool nak = nakLast && i + 1 == commands.size();
            const auto f = UbxFrame(0x05, nak ? 0x00 : 0x01, {commands[i][2], commands[i][3]});
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        return bytes;
    };
    const auto answer = [&](const std::vector<std::uint8_t>& bytes) {
        const std::size_t before = events.outputOutcomes.size();
        layer.Feed(bytes);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (events.outputOutcomes.size() == before && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            session.TakeReceived();
        }
    };

    session.SetUbloxOutput(CUbloxOutput::Output::Ubx);
    EXPECT_EQ(session.OutputChosen(), CUbloxOutput::Output::Ubx);
    EXPECT_EQ(layer.Written(), monVer->bytes);
    EXPECT_EQ(events.outputWaits, 1);
    session.OutputTimeUp();  // no version in time
    std::vector<std::uint8_t> written = monVer->bytes;
    written.insert(written.end(), all.begin(), all.end());
    EXPECT_EQ(layer.Written(), written);
    EXPECT_EQ(events.outputWaits, 2) << "the commands' answers awaited anew";
    EXPECT_EQ(events.markers.size(), 1 + commands.size()) << "a marker line per command";
    answer(answers(false));
    EXPECT_EQ(events.outputOutcomes, std::vector<std::string>{"acknowledged"});
    session.OutputTimeUp();
    EXPECT_EQ(events.outputOutcomes.size(), 1u) << "nothing awaited any more";

    // Again, the last command refused.
    session.SetUbloxOutput(CUbloxOutput::Output::Ubx);
    session.OutputTimeUp();
    answer(answers(true));
    EXPECT_EQ(events.outputOutcomes.back(), "not acknowledged");

    session.SetUbloxOutput(CUbloxOutput::Output::Ubx);
    session.OutputTimeUp();
    session.OutputTimeUp();
    EXPECT_EQ(events.outputOutcomes.back(), "no answer");

    layer.Fail(CScriptedSerialLayer::Step::Write, 2, -1);  // MON-VER goes, the commands do not
    session.SetUbloxOutput(CUbloxOutput::Output::Nmea);
    session.OutputTimeUp();
    EXPECT_EQ(events.outputOutcomes.back(), "not sent");
    layer.Succeed(CScriptedSerialLayer::Step::Write);
}

}  // namespace
