// A session on the simulator of a u-blox receiver that sends UBX frames
// alone, over a pseudo-terminal: a good frame ends the speed search as a good
// sentence does, and turns the port's XON/XOFF off, which would drop the DC1
// and DC3 bytes inside frames; from then on every frame arrives whole,
// counted apart from the sentences, MON-VER among them each second. A
// receiver chosen as u-blox has XON/XOFF off from the open: no frame is bad.
//
// The tty drops DC1 and DC3 as the bytes come, before they are read: frames
// of the second (one burst) that brought the first good frame may have lost
// them already, so the checks start at the next second's first frame.

#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "session/CReceiverSession.h"
#include "tests/ttff/TtffTestSupport.h"
#include "ubx/CUbxFramer.h"

#ifdef QUENVAR_SIM_PROGRAM

namespace {

// Every line shown, and the session's failures counted when it came.
struct Lines : IReceiverSessionEvents {
    void OnLineShown(const std::u16string& line) override {
        shown.emplace_back(line.begin(), line.end());
        failures.push_back(session ? session->Received().ChecksumFailures() : 0);
    }
    const CReceiverSession* session = nullptr;
    std::vector<std::string> shown;
    std::vector<long> failures;
};

struct UbxCase {
    const char* legend;
    std::vector<std::string> simArgs;
    CReceiverSession::Receiver receiver;
    int baud;  // the speed the session runs at once ready
};

void PrintTo(const UbxCase& c, std::ostream* os) {
    *os << c.legend;
}

class ReceiverSessionUbxTest : public testing::TestWithParam<UbxCase> {
protected:
    void TearDown() override {
        if (sim > 0) {
            kill(sim, SIGTERM);
            WaitExit(sim, 10.0);
        }
    }
    int sim = -1;
};

// Polls the session as its owner does, for `seconds` or until `done`.
void PollFor(CReceiverSession& session, double seconds, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done() && std::chrono::steady_clock::now() < until) {
        pollfd fd{session.WakeFd(), POLLIN, 0};
        poll(&fd, 1, 10);
        session.Poll();
    }
}

std::uint32_t NavPvtTime(const std::string& frame) {
    return static_cast<std::uint8_t>(frame[6]) | static_cast<std::uint8_t>(frame[7]) << 8 |
           static_cast<std::uint8_t>(frame[8]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(frame[9])) << 24;
}

TEST_P(ReceiverSessionUbxTest, FromTheSecondAfterTheFirstGoodFrameEveryFrameArrivesAndAFrameSettlesTheSpeed) {
    const UbxCase& c = GetParam();
    const std::string folder = MakeTempFolder("session-ubx");
    ASSERT_FALSE(folder.empty());
    const std::string link = folder + "/gps";
    std::vector<std::string> argv = {QUENVAR_SIM_PROGRAM, "--seed", "5", "--family", "ublox",
                                     "--protocol", "ubx", "--gnss", "gps,galileo,beidou",
                                     "--speed", "10", "--link", link};
    argv.insert(argv.end(), c.simArgs.begin(), c.simArgs.end());
    sim = Spawn(argv, folder + "/sim.out").pid;
    ASSERT_TRUE(WaitUntil([&] { return FileExists(link); }, 10.0)) << ReadFile(folder + "/sim.out");

    CPortTable table;
    ASSERT_TRUE(table.AddExplicit(1, link));
    CPosixSerialLayer layer(table);
    CReceiverSession session(link, u"COM1", c.receiver, layer, CTtffMeter::SteadySeconds,
                             [] { return std::int64_t{1717243200000}; });
    Lines lines;
    lines.session = &session;
    session.SetEvents(&lines);
    std::string error;
    ASSERT_TRUE(session.Open(error)) << error;
    // On at the open, as the port's settings say, unless the receiver is
    // chosen as u-blox: then off from the start, so no frame loses a byte.
    EXPECT_EQ(session.XonXoff(), !c.receiver.family.has_value()) << c.legend;

    PollFor(session, 20.0, [&] { return session.State() != SessionState::Speed &&
                                        session.State() != SessionState::Identifying; });
    ASSERT_EQ(session.State(), SessionState::Ready) << c.legend << ": " << session.GiveUpReason();
    EXPECT_EQ(session.Baud(), c.baud) << c.legend;
    EXPECT_EQ(session.FamilyInEffect(), ReceiverFamily::Ublox) << c.legend;

    // Thirty receiver seconds: NAV-SAT of up to some thirty satellites each.
    const std::size_t ready = lines.shown.size();
    PollFor(session, 3.0, [] { return false; });
    session.Close("done");
    ASSERT_GT(lines.shown.size(), ready);

    const std::size_t none = lines.shown.size();
    std::size_t firstGood = none;
    std::size_t from = none;  // the first frame of the second after it
    std::size_t frames = 0;
    std::vector<std::uint32_t> epochs;
    std::size_t versions = 0;
    for (std::size_t i = 0; i < lines.shown.size(); ++i) {
        const std::string& line = lines.shown[i];
        std::string frame;
        if (!ParseUbxMarkerLine(line, frame)) {
            continue;
        }
        const bool bad = line.find("(bad checksum)") != std::string::npos ||
                         line.find("(too long)") != std::string::npos;
        if (c.receiver.family) {
            EXPECT_FALSE(bad) << c.legend << ": line " << i << ": " << line;
        }
        if (firstGood == none) {
            firstGood = bad ? none : i;
            continue;
        }
        if (from == none) {
            if (!line.starts_with("# ubx NAV-STATUS ")) {
                continue;
            }
            from = i;
        }
        EXPECT_FALSE(bad) << c.legend << ": line " << i << ": " << line;
        ++frames;
        if (line.starts_with("# ubx NAV-PVT ") && frame.size() >= 10) {
            epochs.push_back(NavPvtTime(frame));
        }
        versions += line.starts_with("# ubx MON-VER ") ? 1 : 0;
    }
    ASSERT_LT(from, none) << c.legend << ": no good frame, or no second after it";
    EXPECT_FALSE(session.XonXoff()) << c.legend;
    // No epoch lost: one NAV-PVT a receiver second, each its second's.
    ASSERT_GE(epochs.size(), 15u) << c.legend;
    for (std::size_t i = 1; i < epochs.size(); ++i) {
        EXPECT_EQ(epochs[i] - epochs[i - 1], 1000u) << c.legend << ": epoch " << i;
    }
    // MON-VER each second too (and once more when the session asked for it).
    EXPECT_GE(versions + 1, epochs.size()) << c.legend;
    EXPECT_LE(versions, epochs.size() + 2) << c.legend;
    // Counted as frames, not sentences; no failure counted from then on.
    const CReceiveCounters& received = session.Received();
    EXPECT_GE(received.Frames(), static_cast<long>(frames)) << c.legend;
    EXPECT_EQ(received.Sentences(), 0) << c.legend;
    EXPECT_EQ(session.GetCounters().frames, received.Frames()) << c.legend;
    EXPECT_EQ(received.ChecksumFailures(), lines.failures[from]) << c.legend;
    if (c.receiver.family) {
        EXPECT_EQ(received.ChecksumFailures(), 0) << c.legend;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiverSessionUbxTest,
    testing::Values(
        UbxCase{"speed and family given", {}, {ReceiverFamily::Ublox, 9600}, 9600},
        UbxCase{"speed and family found", {"--baud", "38400"}, {std::nullopt, 0}, 38400}),
    [](const testing::TestParamInfo<UbxCase>& info) {
        return info.index == 0 ? std::string("Given") : std::string("Found");
    });

}  // namespace

#endif
