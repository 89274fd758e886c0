// One receiver's session over the scripted serial layer: what it tells its
// owner, how it finds the receiver's speed and family, and its device coming
// and going.

#include "session/CReceiverSession.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Everything the session tells, in order.
struct Recorder : IReceiverSessionEvents {
    void OnLineShown(const std::u16string& line) override { lines.push_back(Narrow(line)); }
    void OnSky(const GnssSky& s) override { sky = s; ++skies; }
    void OnFix(const FixRecord& f) override { fixes.push_back(f); }
    void OnState(SessionState s) override { states.push_back(s); }
    void OnRunEnded(const TtffRun& run) override { runs.push_back(run); }

    std::vector<std::string> lines;
    GnssSky sky;
    int skies = 0;
    std::vector<FixRecord> fixes;
    std::vector<SessionState> states;
    std::vector<TtffRun> runs;
};

class ReceiverSessionTest : public ::testing::Test {
protected:
    ReceiverSessionTest() { layer.AddDevice(u"COM1:"); }

    std::unique_ptr<CReceiverSession> Make(CReceiverSession::Receiver receiver,
                                           std::string path = "") {
        auto s = std::make_unique<CReceiverSession>(
            std::move(path), u"COM1", receiver, layer, [this] { return now; },
            [] { return std::int64_t{1717243200000}; });
        s->SetEvents(&events);
        s->SetLocalClock([] { return CReceiverSession::TimeOfDay{12, 0, 1, 234}; });
        return s;
    }

    // Feeds the bytes and polls until the session has taken them all.
    void Receive(CReceiverSession& session, const std::string& bytes) {
        const long before = session.GetCounters().lines;
        long lines = 0;
        for (char c : bytes) {
            lines += c == '\n';
        }
        layer.Feed(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (session.GetCounters().lines < before + lines &&
               std::chrono::steady_clock::now() < until) {
            pollfd fd{session.WakeFd(), POLLIN, 0};
            poll(&fd, 1, 10);
            session.Poll();
        }
        ASSERT_EQ(session.GetCounters().lines, before + lines);
    }

    CScriptedSerialLayer layer;
    Recorder events;
    double now = 100.0;
};

const std::string kFixEpoch =
    Sentence("GPGGA,120000.000,4807.0380,N,01131.0020,E,1,04,1.2,545.4,M,47.6,M,,0000") +
    Sentence("GPGSA,A,3,04,05,09,12,,,,,,,,,2.5,1.2,2.1") +
    Sentence("GPGSV,1,1,04,04,45,090,41,05,30,180,38,09,60,270,45,12,15,010,30") +
    Sentence("GPRMC,120000.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A");

// A receiver named on the command line needs nothing found: it is ready at
// once, and every line, its sky and its fix reach the owner.
TEST_F(ReceiverSessionTest, AChosenReceiverIsReadyAtOnceAndTellsLinesSkyAndFix) {
    auto session = Make({ReceiverFamily::MediaTek, 38400});
    std::string error;
    ASSERT_TRUE(session->Open(error)) << error;
    EXPECT_EQ(session->State(), SessionState::Ready);
    EXPECT_EQ(events.states, std::vector<SessionState>{SessionState::Ready});
    EXPECT_EQ(session->FamilyNote(), "MediaTek (chosen), 38400 baud");
    EXPECT_TRUE(layer.Written().empty()) << "nothing to ask";

    Receive(*session, kFixEpoch + "$GPVTG,bad*00\r\n");
    ASSERT_EQ(events.lines.size(), 5u);
    EXPECT_EQ(events.lines[0].rfind("$GPGGA,120000.000", 0), 0u);
    EXPECT_EQ(events.lines[4], "$GPVTG,bad*00\r\n");
    EXPECT_EQ(session->GetCounters().lines, 5);
    EXPECT_EQ(session->GetCounters().checksumFailures, 1);
    EXPECT_EQ(session->GetCounters().lastLineAt, 100.0);

    ASSERT_EQ(events.sky.satellites.size(), 4u);
    EXPECT_EQ(events.sky.satellites[2].prn, 9);
    EXPECT_EQ(events.sky.satellites[2].snr.at(0).snr, 45);
    EXPECT_EQ(session->Sky().satellites, events.sky.satellites);

    // The epoch's fix goes out at its RMC, the sentence that ended none yet:
    // at the next epoch's first.
    Receive(*session, Sentence("GPGGA,120001.000,,,,,0,00,,,M,,M,,0000"));
    ASSERT_EQ(events.fixes.size(), 1u);
    const FixRecord& fix = events.fixes[0];
    EXPECT_TRUE(fix.IsFix());
    EXPECT_EQ(fix.mode, FixRecord::Mode::Fix3D);
    EXPECT_NEAR(fix.latitude.value_or(0), 48.1173, 1e-6);
    EXPECT_NEAR(fix.longitude.value_or(0), 11.5167, 1e-6);
    EXPECT_DOUBLE_EQ(fix.altitudeMsl.value_or(0), 545.4);
    EXPECT_EQ(fix.used, 4);
    EXPECT_DOUBLE_EQ(fix.hdop.value_or(0), 1.2);
    EXPECT_DOUBLE_EQ(fix.utcSeconds.value_or(0), 12 * 3600.0);
    EXPECT_EQ(session->Fix(), fix);

    session->Close("stopped");
    EXPECT_EQ(session->State(), SessionState::Closed);
    EXPECT_EQ(layer.OpenPorts(), 0);
}

// NAV-PVT of 2024-06-01 12:00:0s, a 3D fix at 48.1173 N 11.5167 E.
std::string NavPvt(int second) {
    std::vector<std::uint8_t> p(92, 0);
    const auto put = [&p](std::size_t at, std::int32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            p[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
        }
    };
    put(0, 432000000 + second * 1000);  // iTOW
    p[4] = 0xE8;
    p[5] = 0x07;  // 2024
    p[6] = 6;
    p[7] = 1;
    p[8] = 12;
    p[10] = static_cast<std::uint8_t>(second);
    p[11] = 0x03;  // date and time valid
    p[20] = 3;     // 3D
    p[21] = 0x01;  // fix OK
    p[23] = 9;     // satellites used
    put(24, 115167000);
    put(28, 481173000);
    put(32, 593000);  // height above the ellipsoid, mm
    put(36, 545400);  // above mean sea level
    const std::vector<std::uint8_t> frame = UbxFrame(0x01, 0x07, p);
    return std::string(frame.begin(), frame.end());
}

std::string NmeaEpoch(int second) {
    const std::string t = "12000" + std::to_string(second) + ".000";
    return Sentence("GPGGA," + t + ",4807.0380,N,01131.0020,E,1,04,1.2,545.4,M,47.6,M,,0000") +
           Sentence("GPRMC," + t + ",A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A");
}

// A u-blox receiver's UBX navigation epochs are fixes as its sentences are;
// one that sends both has each epoch once, whichever comes first, and is
// followed at once when it is switched to UBX alone.
TEST_F(ReceiverSessionTest, UbxEpochsAreFixesAndAnEpochSentBothWaysIsOneFix) {
    using Source = FixRecord::Source;
    struct Case {
        const char* legend;
        std::string stream;
        std::vector<Source> sources;
    };
    const Case cases[] = {
        {"UBX alone", NavPvt(0) + NavPvt(1) + NavPvt(2), {Source::Ubx, Source::Ubx, Source::Ubx}},
        {"sentences first", NmeaEpoch(0) + NavPvt(0) + NmeaEpoch(1) + NavPvt(1) + NmeaEpoch(2) +
                                NavPvt(2),
         {Source::Nmea, Source::Nmea, Source::Nmea}},
        {"frame first", NavPvt(0) + NmeaEpoch(0) + NavPvt(1) + NmeaEpoch(1) + NavPvt(2),
         {Source::Ubx, Source::Ubx, Source::Ubx}},
        {"switched to UBX alone", NmeaEpoch(0) + NavPvt(0) + NmeaEpoch(1) + NavPvt(1) +
                                      NavPvt(2) + NavPvt(3),
         {Source::Nmea, Source::Nmea, Source::Ubx, Source::Ubx}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        events.fixes.clear();
        auto session = Make({ReceiverFamily::Ublox, 38400});
        std::string error;
        ASSERT_TRUE(session->Open(error)) << error;
        // A line after the stream: once it is shown, every byte before it was
        // taken. Each frame counts as a line.
        const std::string bytes = c.stream + Sentence("GPTXT,01,01,02,end");
        long lines = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            lines += bytes[i] == '\n' || bytes.compare(i, 2, "\xB5\x62") == 0;
        }
        layer.Feed(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (session->GetCounters().lines < lines && std::chrono::steady_clock::now() < until) {
            pollfd fd{session->WakeFd(), POLLIN, 0};
            poll(&fd, 1, 10);
            session->Poll();
        }
        ASSERT_EQ(session->GetCounters().lines, lines);
        std::vector<Source> sources;
        for (const FixRecord& fix : events.fixes) {
            sources.push_back(fix.source);
            EXPECT_EQ(fix.mode, FixRecord::Mode::Fix3D);
            EXPECT_NEAR(fix.latitude.value_or(0), 48.1173, 1e-6);
            EXPECT_NEAR(fix.longitude.value_or(0), 11.5167, 1e-6);
        }
        EXPECT_EQ(sources, c.sources);
        ASSERT_FALSE(events.fixes.empty());
        EXPECT_DOUBLE_EQ(events.fixes.back().utcSeconds.value_or(0),
                         12 * 3600.0 + static_cast<double>(c.sources.size() - 1));
        EXPECT_EQ(session->Fix(), events.fixes.back());
        session->Close("stopped");
    }
}

// A reset goes out in the family in effect, with its marker line, and the
// campaign measures it.
TEST_F(ReceiverSessionTest, AResetIsTheFamilysWithItsMarkerLineAndIsMeasured) {
    auto session = Make({ReceiverFamily::Sirf, 9600});
    std::string error;
    ASSERT_TRUE(session->Open(error));
    CampaignSettings settings;
    settings.runs = 1;
    session->Campaign().Start(settings);
    const SentCommand cold = CReceiverCommands::Reset(ReceiverFamily::Sirf, ResetKind::Cold);
    EXPECT_EQ(layer.Written(), cold.bytes);
    ASSERT_EQ(events.lines.size(), 1u);
    EXPECT_EQ(events.lines[0], CReceiverCommands::MarkerLine(12, 0, 1, 234, cold));

    now = 110.0;
    Receive(*session, Sentence("GPRMC,120010.000,V,,,,,,,010624,,,N") + kFixEpoch);
    ASSERT_EQ(events.runs.size(), 1u);
    EXPECT_EQ(events.runs[0].result, RunResult::Fixed);
    EXPECT_DOUBLE_EQ(events.runs[0].ttffSeconds, 10.0);
    EXPECT_FALSE(session->Campaign().Active());
}

// Left to find the family, the session asks in every family's way and takes
// the answer; when none comes within kIdentifySeconds it goes on as SiRF.
TEST_F(ReceiverSessionTest, AnUnknownFamilyIsAskedForAndTakenFromTheAnswer) {
    auto session = Make({std::nullopt, 9600});
    std::string error;
    ASSERT_TRUE(session->Open(error));
    EXPECT_EQ(session->State(), SessionState::Identifying);
    EXPECT_EQ(session->PreparingText(), "identifying the receiver");
    std::vector<std::uint8_t> asked;
    for (ReceiverFamily family : kAllFamilies) {
        if (const auto query = CReceiverCommands::Identify(family)) {
            asked.insert(asked.end(), query->bytes.begin(), query->bytes.end());
        }
    }
    EXPECT_EQ(layer.Written(), asked);
    EXPECT_EQ(events.lines.size(), 2u) << "a marker line per query";

    Receive(*session, Sentence("PMTK705,AXN_5.1.6_3333_17030801,0001,Quectel-L76,1.0"));
    EXPECT_EQ(session->State(), SessionState::Ready);
    EXPECT_EQ(session->FamilyInEffect(), ReceiverFamily::MediaTek);
    EXPECT_EQ(session->FamilyNote(),
              "MediaTek (detected), 9600 baud Firmware: AXN_5.1.6_3333_17030801,0001,Quectel-L76,1.0");

    // The scripted layer plays one port: the first session gives it back
    // before the second opens it.
    session.reset();
    auto silent = Make({std::nullopt, 9600});
    ASSERT_TRUE(silent->Open(error));
    now += CReceiverSession::kIdentifySeconds - 0.1;
    silent->Poll();
    EXPECT_EQ(silent->State(), SessionState::Identifying);
    now += 0.1;
    silent->Poll();
    EXPECT_EQ(silent->State(), SessionState::Ready);
    EXPECT_EQ(silent->FamilyNote(), "SiRF assumed: not identified, 9600 baud");
}

// A receiver chosen as u-blox is asked its version (the MON-VER poll) once
// its speed is known, at once when it is given; one of another family is
// sent nothing. The answer is the receiver's description in its records.
TEST_F(ReceiverSessionTest, AReceiverChosenAsUbloxIsAskedItsVersionOnceTheSpeedIsKnown) {
    const std::vector<std::uint8_t> monVer = {0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34};
    std::vector<std::uint8_t> version(70, 0);
    const std::string software = "ROM CORE 3.01 (107888)";
    const std::string hardware = "00080000";
    std::copy(software.begin(), software.end(), version.begin());
    std::copy(hardware.begin(), hardware.end(), version.begin() + 30);
    const std::vector<std::uint8_t> answer = UbxFrame(0x0A, 0x04, version);
    struct Case {
        ReceiverFamily family;
        int baud;
        std::vector<std::uint8_t> atOpen;  // sent when the port opens
        std::vector<std::uint8_t> later;   // and by the first good sentence
    };
    const Case cases[] = {
        {ReceiverFamily::Ublox, 9600, monVer, monVer},
        {ReceiverFamily::Ublox, 0, {}, monVer},
        {ReceiverFamily::Sirf, 9600, {}, {}},
        {ReceiverFamily::MediaTek, 0, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(FamilyName(k.family)) + " at " + std::to_string(k.baud));
        const std::size_t before = layer.Written().size();
        const auto since = [&] {
            const std::vector<std::uint8_t> w = layer.Written();
            return std::vector<std::uint8_t>(w.begin() + static_cast<long>(before), w.end());
        };
        auto session = Make({k.family, k.baud});
        std::string error;
        ASSERT_TRUE(session->Open(error)) << error;
        EXPECT_EQ(since(), k.atOpen);
        Receive(*session, kFixEpoch + kFixEpoch);
        EXPECT_EQ(session->State(), SessionState::Ready);
        EXPECT_EQ(since(), k.later);
        if (k.family == ReceiverFamily::Ublox) {
            layer.Feed(answer);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (session->DescribeReceiver().versions.empty() &&
                   std::chrono::steady_clock::now() < until) {
                pollfd fd{session->WakeFd(), POLLIN, 0};
                poll(&fd, 1, 10);
                session->Poll();
            }
            EXPECT_EQ(session->DescribeReceiver().versions,
                      std::vector<std::string>({"Software: " + software, "Hardware: " + hardware}));
        }
    }
}

// Left to find the speed, the session tries each in turn and stays at the
// first with a valid sentence; after one round without, it gives up.
TEST_F(ReceiverSessionTest, TheSpeedIsSearchedOnceRoundThenGivenUp) {
    auto session = Make({ReceiverFamily::Sirf, 0});
    std::string error;
    ASSERT_TRUE(session->Open(error));
    EXPECT_EQ(session->State(), SessionState::Speed);
    EXPECT_EQ(session->PreparingText(), "searching the speed: 9600 baud");
    now += CSpeedSearch::kTryMs / 1000.0;
    session->Poll();
    EXPECT_EQ(session->Baud(), 38400);
    Receive(*session, "\x13garbage\r\n$GPGGA,no checksum\r\n");
    EXPECT_EQ(session->State(), SessionState::Speed);
    Receive(*session, kFixEpoch);
    EXPECT_EQ(session->State(), SessionState::Ready);
    EXPECT_EQ(session->Baud(), 38400);

    session.reset();
    auto deaf = Make({ReceiverFamily::Sirf, 0});
    ASSERT_TRUE(deaf->Open(error));
    for (std::size_t i = 0; i < CSpeedSearch::kCount; ++i) {
        now += CSpeedSearch::kTryMs / 1000.0;
        deaf->Poll();
    }
    EXPECT_EQ(deaf->State(), SessionState::GaveUp);
    EXPECT_EQ(deaf->GiveUpReason(), "no valid sentences at any speed");
    EXPECT_FALSE(deaf->Preparing());
}

// A watched device going away fails the open run; back, it is opened again
// at its speed and the campaign goes on.
TEST_F(ReceiverSessionTest, ADeviceGoneFailsTheRunAndIsOpenedAgainWhenBack) {
    const std::string path = "/tmp/quenvar-i26-session-device-" + std::to_string(getpid());
    std::ofstream(path).put('x');
    auto session = Make({ReceiverFamily::Sirf, 9600}, path);
    std::string error;
    ASSERT_TRUE(session->Open(error));
    CampaignSettings settings;
    settings.runs = 2;
    session->Campaign().Start(settings);
    std::remove(path.c_str());
    session->Poll();
    EXPECT_EQ(session->State(), SessionState::Gone);
    EXPECT_EQ(layer.OpenPorts(), 0);
    ASSERT_EQ(events.runs.size(), 1u);
    EXPECT_EQ(events.runs[0].result, RunResult::Failed);
    EXPECT_EQ(events.runs[0].reason, "device gone: " + path);

    std::ofstream(path).put('x');
    session->Poll();
    EXPECT_EQ(session->State(), SessionState::Ready);
    EXPECT_EQ(layer.OpenPorts(), 1);
    EXPECT_TRUE(session->Campaign().Meter().Running()) << "the next run started";
    EXPECT_EQ(events.states,
              (std::vector<SessionState>{SessionState::Ready, SessionState::Gone,
                                         SessionState::Ready}));
    std::remove(path.c_str());
}

// The same for a session that opens the port itself: half a UBX frame of the
// device gone does not eat the first sentence of the one back at the path.
TEST_F(ReceiverSessionTest, AHalfFrameOfTheDeviceGoneIsNotJoinedToTheOneBack) {
    const std::string path = "/tmp/quenvar-fix31c-session-device-" + std::to_string(getpid());
    std::ofstream(path).put('x');
    auto session = Make({ReceiverFamily::Sirf, 9600}, path);
    std::string error;
    ASSERT_TRUE(session->Open(error));
    std::vector<std::uint8_t> cut = {0xB5, 0x62, 0x01, 0x07, 0x5C, 0x00};
    cut.resize(cut.size() + 50, 0);
    layer.Feed(cut);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (layer.PendingChunks() > 0 && std::chrono::steady_clock::now() < until) {
        pollfd fd{session->WakeFd(), POLLIN, 0};
        poll(&fd, 1, 10);
        session->Poll();
    }
    ASSERT_EQ(layer.PendingChunks(), 0u);
    session->Poll();
    std::remove(path.c_str());
    session->Poll();
    ASSERT_EQ(session->State(), SessionState::Gone);
    std::ofstream(path).put('x');
    session->Poll();
    ASSERT_EQ(session->State(), SessionState::Ready);
    const std::string gga =
        Sentence("GPGGA,213037.00,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
    Receive(*session, gga);
    EXPECT_EQ(events.lines.back(), gga);
    EXPECT_EQ(session->GetCounters().checksumFailures, 0);
    std::remove(path.c_str());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder of the test's own, removed at the end.
struct ScratchFolder {
    ScratchFolder() {
        char pattern[] = "/tmp/quenvar-i26-session-log-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// The log holds its header, then every line shown as it was shown: the
// received lines, the marker of a reset sent, the marker of the device
// reopened where it came back (the locator's path), and what came after.
TEST_F(ReceiverSessionTest, ALogHoldsEveryLineShownWithTheMarkersOfResetsAndOfAReopen) {
    ScratchFolder scratch;
    const std::string first = scratch.path + "/ttyUSB0";
    const std::string second = scratch.path + "/ttyUSB3";
    std::ofstream(first).put('x');
    std::string where = first;
    auto session = Make({ReceiverFamily::MediaTek, 38400}, first);
    session->SetLocator([&where] { return where; });
    session->SetProgram("Quenvar 9.9");
    session->SetShownComName("COM1");
    std::string error;
    ASSERT_TRUE(session->Open(error)) << error;
    ASSERT_TRUE(session->StartLog(scratch.path, error)) << error;
    EXPECT_EQ(session->Log().Path(), scratch.path + "/GPSLogFile_120001.txt");

    // A second log started in the same second does not replace the first.
    CScriptedSerialLayer otherLayer;
    otherLayer.AddDevice(u"COM1:");
    CReceiverSession other("", u"COM1", {ReceiverFamily::Sirf, 9600}, otherLayer,
                           [this] { return now; }, [] { return std::int64_t{0}; });
    other.SetLocalClock([] { return CReceiverSession::TimeOfDay{12, 0, 1, 900}; });
    ASSERT_TRUE(other.StartLog(scratch.path, error)) << error;
    EXPECT_EQ(other.Log().Path(), scratch.path + "/GPSLogFile_120001_2.txt");
    EXPECT_NE(ReadFile(other.Log().Path()).find(", no port open\r\n"), std::string::npos)
        << "a receiver not open says so";

    Receive(*session, kFixEpoch);
    ASSERT_TRUE(session->SendReset(ResetKind::Cold));
    std::filesystem::remove(first);
    where.clear();
    session->Poll();
    ASSERT_EQ(session->State(), SessionState::Gone);
    std::ofstream(second).put('x');
    where = second;
    session->Poll();
    ASSERT_EQ(session->State(), SessionState::Ready);
    const std::string after = Sentence("GPGGA,120005.000,,,,,0,00,,,M,,M,,0000");
    Receive(*session, after);
    session->StopLog();
    Receive(*session, after);  // after the stop: in no log

    const std::string reopened = "# 12:00:01.234 reopened COM1 (" + second + ")\r\n";
    const std::string log = ReadFile(session->Log().Path());
    const std::string header = log.substr(0, log.find('\n') + 1);
    EXPECT_EQ(header.rfind("# 20", 0), 0u) << header;
    EXPECT_NE(header.find(" Quenvar 9.9 COM1 " + first + " 38400 baud, MediaTek (chosen)"),
              std::string::npos)
        << header;
    std::string reset;
    for (const std::string& line : events.lines) {
        if (line.rfind("# 12:00:01.234 ", 0) == 0 && line != reopened) {
            reset = line;
        }
    }
    ASSERT_FALSE(reset.empty()) << "the reset's marker line was shown";
    EXPECT_EQ(log.substr(header.size()), kFixEpoch + reset + reopened + after);
    // Shown as logged: the reopen between the reset and the data after it.
    ASSERT_GE(events.lines.size(), 3u);
    EXPECT_EQ(events.lines[events.lines.size() - 3], reopened);
}

// A log write that fails (a file-size limit standing in for a full disk)
// stops the log: the owner is told once, the file keeps what went out whole,
// and nothing more is written.
TEST_F(ReceiverSessionTest, ALogWriteThatFailsStopsTheLogAndSaysWhy) {
    ScratchFolder scratch;
    struct Told : Recorder {
        void OnLogStopped(const std::string& p, const std::string& r) override {
            stops.push_back(p + ": " + r);
        }
        std::vector<std::string> stops;
    } told;
    auto session = Make({ReceiverFamily::Sirf, 9600});
    session->SetEvents(&told);
    std::string error;
    ASSERT_TRUE(session->Open(error)) << error;
    ASSERT_TRUE(session->StartLog(scratch.path, error)) << error;
    const std::string path = session->Log().Path();
    const auto headerSize = static_cast<rlim_t>(ReadFile(path).size());

    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = headerSize + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Receive(*session, kFixEpoch);  // well over 100 bytes in one poll
    Receive(*session, kFixEpoch);
    setrlimit(RLIMIT_FSIZE, &old);

    ASSERT_EQ(told.stops.size(), 1u);
    EXPECT_EQ(told.stops[0], path + ": " + std::strerror(EFBIG));
    EXPECT_FALSE(session->Log().IsOpen());
    EXPECT_LE(ReadFile(path).size(), static_cast<std::size_t>(small.rlim_cur));
    EXPECT_EQ(told.lines.size(), 8u) << "the lines are shown still";
}

}  // namespace
