/*
 * Checks how a recorded log becomes a list of steps, each a piece of the receiver's bytes and the
 * delay before it. Load takes a path and LoadText the text itself; with rate 0 the time stamps in
 * the log set the delays, with a positive rate the lines are spread evenly. The result is read
 * through Steps or played with Next, which can start over at the end. Frame and Marker build the
 * binary frames and the log lines that stand for them. The last test covers IsPlayable, whose
 * refusal Load has to repeat word for word.
 */
#include "sim/CReplaySource.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "SimTestSupport.h"
#include "receivers/UbxFrame.h"
#include "ubx/CUbxFramer.h"

namespace {

std::string LogPath(const std::string& name) {
    return std::string(QUENVAR_TESTDATA) + "/nmea/" + name;
}

// The log without its "#" note lines.
std::string ReceiverBytes(const std::string& text) {
    std::string out;
    for (const std::string& line : SplitLines(text)) {
        // No line end is added when the lines are joined, so this relies on SplitLines leaving CR
        // LF or LF on them. Dropping them would make the byte comparison fail.
        if (line[0] != '#') {
            out += line;
        }
    }
    return out;
}

const char* const kLogs[] = {"bu353s4.log",      "tn200.log",
                             "nd-1005.log",      "haicom-305N.log",
                             "holux-gm-210.log", "triton400.log",
                             "garmin-10x.log",   "garmin48.log",
                             "GPSmap-76S.log",   "gp-320fw-2019-04-07-coldboot.log",
                             "myguide-3100.log", "ch-4711.log"};

// Byte for byte, by time stamps or by rate: CR LF or LF, NUL bytes, a last
// line without a line feed.
TEST(ReplaySource, EveryRecordedLogPlaysBackItsBytes) {
    for (const char* name : kLogs) {
        const std::string text = ReadFile(LogPath(name));
        ASSERT_FALSE(text.empty()) << name;
        // Rate 0 paces by the time stamps, 25 plays that many lines a second. How the bytes are
        // cut into steps differs, but joined together they must be the same.
        for (double rate : {0.0, 25.0}) {
            CReplaySource replay;
            std::string error;
            ASSERT_TRUE(replay.Load(LogPath(name), rate, error)) << error;
            std::string played;
            CReplaySource::Step step;
            // With false, Next reports the end of the log by returning false, which ends the loop.
            while (replay.Next(false, step)) {
                EXPECT_GE(step.delay, 0.0);
                EXPECT_LE(step.delay, CReplaySource::kMaxDelay);
                played += step.bytes;
            }
            EXPECT_EQ(played, ReceiverBytes(text)) << name << " rate " << rate;
        }
    }
}

// bu353s4.log is one second per GGA..RMC block: one step per distinct time,
// a second apart, each step beginning with the GGA of its second.
TEST(ReplaySource, PacesByTheTimeStamps) {
    const std::string text = ReadFile(LogPath("bu353s4.log"));
    // A set, because a time stamp found in several sentences is still one step.
    std::set<std::string> times;
    for (const std::string& line : SplitLines(text)) {
        if (line.rfind("$GPRMC,", 0) == 0) {
            // "$GPRMC," is seven characters long, and the ten after it are the time with its
            // fraction, such as 030721.000.
            times.insert(line.substr(7, 10));
        }
    }
    CReplaySource replay;
    replay.LoadText(text, 0.0);
    ASSERT_EQ(replay.Steps().size(), times.size());
    for (std::size_t i = 0; i < replay.Steps().size(); ++i) {
        const CReplaySource::Step& step = replay.Steps()[i];
        // Nothing precedes the first step, so its delay is zero. The exact 1.0 for the others also
        // requires that the log skips no second.
        EXPECT_DOUBLE_EQ(step.delay, i == 0 ? 0.0 : 1.0) << i;
        EXPECT_EQ(step.bytes.rfind("$GPGGA,", 0), 0u) << step.bytes;
    }
}

TEST(ReplaySource, TimeStampCases) {
    struct Case {
        const char* legend;
        const char* text;
        std::vector<double> delays;
    };
    // A delay belongs to the step it precedes. From 120000.50 to 120002.75 is 2.25 seconds; from
    // 235959 to 000000 is 1, not a jump back by a day. In the case with epochs lacking a time,
    // 120000 and 120003 lie three seconds apart with two unstamped epochs between them, so the
    // three steps after the first get 1.0 each. Where no stamp follows, the length of the last
    // epoch is used again, 0.5 in the RMC case.
    const Case cases[] = {
        {"two seconds apart, fractions kept",
         "$GPGGA,120000.50,x\n$GPGSA,x\n$GPRMC,120002.75,x\n",
         {0.0, 2.25}},
        {"a GLL one second behind stays in its step",
         "$GPRMC,120001,x\n$GPGLL,1,N,2,E,120000,A\n$GPRMC,120002,x\n",
         {0.0, 1.0}},
        {"past midnight", "$GPRMC,235959,x\n$GPRMC,000000,x\n", {0.0, 1.0}},
        {"a long gap is cut to ten seconds", "$GPRMC,120000,x\n$GPRMC,130000,x\n", {0.0, 10.0}},
        {"the clock going back starts a step", "$GPRMC,120000,x\n$GPRMC,110000,x\n", {0.0, 1.0}},
        {"no time stamps: ten lines a second", "$GPGSA,x\n$GPGSV,x\n", {0.0, 0.1}},
        {"garbage times are no times", "$GPRMC,12ab00,x\n$GPRMC,990000,x\n", {0.0, 0.1}},
        {"epochs without a time share the gap to the next stamped one",
         "$GPGGA,120000,x\n$GPRMC,120000,x\n$GPGGA,,x\n$GPRMC,,V\n$GPGSV,x\n"
         "$GPGGA,,x\n$GPRMC,,V\n$GPGGA,120003,x\n$GPRMC,120003,x\n",
         {0.0, 1.0, 1.0, 1.0}},
        {"an RMC alone marks its epochs, after the last epoch's length",
         "$GPRMC,120000.5,A\n$GPRMC,120001,A\n$GPRMC,,V*53\n$GPRMC,,V*53\n",
         {0.0, 0.5, 0.5, 0.5}},
        {"epochs before the first time stamp are a second each",
         "$GPGGA,,x\n$GPGSA,x\n$GPGGA,,x\n$GPGGA,120000,x\n$GPGGA,120001,x\n",
         {0.0, 1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        CReplaySource replay;
        replay.LoadText(c.text, 0.0);
        std::vector<double> delays;
        for (const CReplaySource::Step& s : replay.Steps()) {
            delays.push_back(s.delay);
        }
        // The number of steps has to match before the loop indexes the expected delays.
        ASSERT_EQ(delays.size(), c.delays.size()) << c.legend;
        for (std::size_t i = 0; i < delays.size(); ++i) {
            EXPECT_NEAR(delays[i], c.delays[i], 1e-9) << c.legend;
        }
    }
}

// A frame of the class and id with the time of week in its first bytes.
std::string Frame(std::uint8_t cls, std::uint8_t id, std::uint32_t iTow, std::size_t size) {
    // Filled with line feeds, a payload exposes any code that would cut a frame as if it were
    // text.
    std::vector<std::uint8_t> payload(size, 0x0A);  // line feeds inside
    // The size has to be at least four, as these bytes are written without a check. UBX numbers
    // are little-endian: 432001000 is 0x19BFCFE8 and is stored as E8 CF BF 19.
    for (std::size_t i = 0; i < 4; ++i) {
        payload[i] = static_cast<std::uint8_t>(iTow >> (8 * i));
    }
    const std::vector<std::uint8_t> f = UbxFrame(cls, id, payload);
    return std::string(f.begin(), f.end());
}

std::string Marker(const std::string& frame, bool ok = true) {
    // The span is a view of the caller's string, seen as unsigned bytes. With ok false the line
    // marks the frame as damaged.
    return UbxMarkerLine(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()),
                         ok);
}

// The program's own log of a u-blox receiver: its frame marker lines are
// played as the frames, the other marker lines left out; without sentence
// time stamps the navigation frames pace it, with them the sentences do.
TEST(ReplaySource, PlaysTheFramesOfAUbxLogAsReceived) {
    // Times of week are in milliseconds. The first two frames share one and form a single step;
    // the next epochs follow after 1000 and 1500 ms, which gives the expected delays of 1.0 and
    // 1.5.
    const std::string pvt1 = Frame(0x01, 0x07, 432001000, 92);
    const std::string sat1 = Frame(0x01, 0x35, 432001000, 20);
    const std::string pvt2 = Frame(0x01, 0x07, 432002000, 92);
    const std::string sol3 = Frame(0x01, 0x06, 432003500, 52);
    std::string damaged = Frame(0x01, 0x35, 432002000, 20);
    // The last byte of a UBX frame belongs to its checksum, so this frame no longer verifies. It
    // is still expected among the played bytes, in the step of the second epoch.
    damaged.back() ^= 0x55;
    const std::string header =
        "# 2026-12-25 18:46:15 quenvar-compare 0.1.0 COM2 /tmp/udut 9600 baud, u-blox (chosen)\r\n";
    // This line quotes a frame in hex, but one that was sent to the receiver, so its bytes must
    // not be played.
    const std::string sent = "# 18:46:15.100 sent Identify (u-blox): B5 62 0A 04 00 00 0E 34\r\n";
    const std::string ubxLog = header + sent + Marker(pvt1) + Marker(sat1) + Marker(pvt2) +
                               Marker(damaged, false) + Marker(sol3);
    struct Case {
        const char* legend;
        std::string log;
        std::string played;
        std::vector<double> delays;
    };
    const std::string gga1 = "$GPGGA,120001.00,x\r\n";
    const std::string gga2 = "$GPGGA,120002.00,x\r\n";
    // In the second case the two GGA times open the steps, and the frames go out with the sentence
    // they follow in the log.
    const Case cases[] = {
        {"frames alone, paced by their epochs", ubxLog, pvt1 + sat1 + pvt2 + damaged + sol3,
         {0.0, 1.0, 1.5}},
        {"frames beside sentences, paced by the sentences",
         header + gga1 + Marker(pvt1) + Marker(sat1) + gga2 + Marker(pvt2),
         gga1 + pvt1 + sat1 + gga2 + pvt2, {0.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CReplaySource replay;
        replay.LoadText(c.log, 0.0);
        std::string played;
        std::vector<double> delays;
        for (const CReplaySource::Step& step : replay.Steps()) {
            played += step.bytes;
            delays.push_back(step.delay);
        }
        EXPECT_EQ(played, c.played);
        EXPECT_EQ(delays, c.delays);
    }
    // By rate a frame is a line.
    CReplaySource byRate;
    byRate.LoadText(ubxLog, 100.0);
    // The times of week play no part here: the first two frames shared a step above and are now
    // separate, so five frames make five steps.
    ASSERT_EQ(byRate.Steps().size(), 5u);
    EXPECT_EQ(byRate.Steps()[1].bytes, sat1);
    // A log of markers alone has nothing to play.
    CReplaySource markers;
    markers.LoadText(header + sent, 0.0);
    EXPECT_TRUE(markers.Steps().empty());
}

TEST(ReplaySource, LoopsAndReportsAMissingFile) {
    CReplaySource replay;
    replay.LoadText("$GPRMC,120000,x\n$GPRMC,120001,x\n", 0.0);
    CReplaySource::Step step;
    std::vector<double> delays;
    for (int i = 0; i < 5 && replay.Next(true, step); ++i) {
        delays.push_back(step.delay);
    }
    // Two steps asked for five times. The zero delay holds for the very first step alone; on
    // coming round again the first step waits 1.0, so the end and the start of the log do not run
    // together.
    EXPECT_EQ(delays, (std::vector<double>{0.0, 1.0, 1.0, 1.0, 1.0}));

    CReplaySource once;
    once.LoadText("$GPRMC,120000,x\n", 0.0);
    EXPECT_TRUE(once.Next(false, step));
    EXPECT_FALSE(once.Next(false, step));

    std::string error;
    EXPECT_FALSE(once.Load("/nonexistent/quenvar.log", 0.0, error));
    EXPECT_NE(error.find("/nonexistent/quenvar.log"), std::string::npos);
}

// What can be played: anything that reads as a byte stream. A folder or a
// socket is refused with the reason, before anything is read.
TEST(ReplaySource, PlaysFilesDevicesAndPipesButNotFoldersOrSockets) {
    // mkdtemp writes the folder's name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char folderName[] = "/tmp/quenvar-replay-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    const std::string fifo = folder + "/pipe";
    // Nobody writes to this pipe. Opening it for reading in the usual blocking way would wait for
    // a writer, so the check has to reach its answer without that.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = folder + "/socket";
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte less than its size is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // It is bind that creates the socket's entry in the folder.
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        bool playable;
        const char* reason;
    };
    const Case cases[] = {
        {LogPath("bu353s4.log"), true, ""},
        {"/dev/null", true, ""},
        {fifo, true, ""},
        {folder + "/missing.log", false, ": No such file or directory"},
        {folder, false, " is a folder, not a recorded log"},
        {socketPath, false, " is no file, not a recorded log"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CReplaySource::IsPlayable(c.path, error), c.playable) << c.path;
        EXPECT_EQ(error.empty() ? "" : error.substr(0, c.path.size()), c.playable ? "" : c.path);
        // The playable cases have an empty reason, which find locates in any string, so this line
        // decides nothing for them; the check before it requires their error to be empty.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
        // The paths that pass are not loaded here, since reading the pipe would wait for data.
        if (!c.playable) {
            CReplaySource replay;
            std::string loadError;
            EXPECT_FALSE(replay.Load(c.path, 0.0, loadError)) << c.path;
            EXPECT_EQ(loadError, error);
        }
    }
    close(sock);
    // Closing a socket leaves its entry in the file system, so the folder is removed with its
    // contents.
    std::filesystem::remove_all(folder);
}

}  // namespace
