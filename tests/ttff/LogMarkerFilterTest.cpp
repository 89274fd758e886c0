/*
 * Feeds logs to CLogMarkerFilter and checks how it parts the receiver's bytes from the marker
 * lines. Each table entry gives a log with the bytes, markers and marker positions expected from
 * it. Filter() cuts the log into pieces, gathers what the two callbacks deliver, and the test
 * compares the result for several piece sizes. Finish() has to follow the last Feed(), because a
 * log may end in the middle of a line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/CLogMarkerFilter.h"

namespace {

// What the filter makes of a log: the receiver's bytes, and the marker lines
// with where they stood among those bytes.
struct Split {
    std::string receiver;
    std::vector<std::string> markers;
    // Runs parallel to markers: at[i] is the number of receiver bytes delivered before markers[i].
    // With the 44 bytes of kGga ahead of a marker, it is 44.
    std::vector<std::size_t> at;
};

Split Filter(const std::string& log, std::size_t piece) {
    Split out;
    CLogMarkerFilter filter(
        [&](const std::uint8_t* data, std::size_t n) {
            // The bytes may come in any number of calls; only their joined order is compared.
            out.receiver.append(reinterpret_cast<const char*>(data), n);
        },
        [&](const std::string& line) {
            out.markers.push_back(line);
            // This position is right only if the filter hands on all earlier receiver bytes before
            // it reports the marker, so the test also checks the order of the two callbacks.
            out.at.push_back(out.receiver.size());
        });
    for (std::size_t pos = 0; pos < log.size(); pos += piece) {
        // The copy lives for one turn of the loop, so the filter must itself keep any bytes it
        // holds back between calls.
        const std::string part = log.substr(pos, piece);
        filter.Feed(reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
    }
    // Tells the filter that no line end will follow; an empty log reaches this call without any
    // Feed().
    filter.Finish();
    return out;
}

const std::string kGga = "$GPGGA,120001.000,,,,,0,00,,,M,,M,,0000*5C\r\n";
const std::string kRmc = "$GPRMC,120001.000,V,,,,,,,010624,,,N*4E\r\n";
// Holds an RMC with status A, which would read as a fix if it were passed on as received.
const std::string kTyped = "# 12:00:01.234 sent Command: $GPRMC,120001.000,A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A*6C\r\n";
const std::string kReset = "# 12:00:01.500 sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";
const std::string kHex = "# 12:00:02.000 sent Identify (u-blox): B5 62 0A 04 00 00 0E 34\r\n";
// The log's first line; a receiver's version text may hold a "$".
const std::string kHeader =
    "# 2026-12-25 10:55:08 Quenvar 0.1.0 COM2 /dev/ttyUSB0 9600 baud, MediaTek (detected) "
    "$PMTK705,AXN_2.10*00\r\n";
// A device that came back, as the window writes it.
const std::string kReopen = "# 12:00:05.678 reopened COM2 (/dev/pts/2)\r\n";
const std::string kLong = "# 12:00:02.000 sent Command: " + std::string(5000, 'x') + "\r\n";
// Starts like a marker, but no colon ever follows "sent", so all 5022 bytes must come out again as
// receiver data.
const std::string kLongNoColon = "# 12:00:02.000 sent " + std::string(5000, 'x') + "\r\n";

struct Case {
    const char* legend;
    std::string log;
    std::string receiver;                // what goes on to the ring
    std::vector<std::string> markers;    // what is taken out
    std::vector<std::size_t> at;         // where each marker stood
};

// Built from the strings above, which are initialized first because they stand earlier in this
// file; the table must stay below them.
const Case kCases[] = {
    {"a typed sentence between the receiver's", kGga + kTyped + kRmc, kGga + kRmc, {kTyped},
     {kGga.size()}},
    {"a reset and an identify query, one after the other", kReset + kHex + kGga, kGga,
     {kReset, kHex}, {0, 0}},
    {"a marker with LF only", kGga + "# 12:00:01.234 sent Command: $PMTK000*32\n" + kRmc,
     kGga + kRmc, {"# 12:00:01.234 sent Command: $PMTK000*32\n"}, {kGga.size()}},
    {"a marker cut off at the end of the log", kGga + "# 12:00:01.234 sent Command: $GPRM",
     kGga, {"# 12:00:01.234 sent Command: $GPRM"}, {kGga.size()}},
    {"the log's title line is no marker", "# quenvar log\r\n" + kGga,
     "# quenvar log\r\n" + kGga, {}, {}},
    {"a bad time is no marker", "# 12:0x:01.234 sent Command: $GPRMC\r\n" + kGga,
     "# 12:0x:01.234 sent Command: $GPRMC\r\n" + kGga, {}, {}},
    {"no colon after what was sent", "# 12:00:01.234 sent nothing\r\n",
     "# 12:00:01.234 sent nothing\r\n", {}, {}},
    {"a # inside a line", "$GPTXT,01,01,02,#1*00\r\n" + kGga, "$GPTXT,01,01,02,#1*00\r\n" + kGga,
     {}, {}},
    {"a # after junk on the line", "xx" + kTyped, "xx" + kTyped, {}, {}},
    {"a long marker is known by its start, cut to the limit and taken out", kLong + kGga, kGga,
     {kLong.substr(0, CLogMarkerFilter::kMaxMarkerLine - 1) + "\n"}, {0}},
    {"a long line that only starts like a marker goes on whole", kLongNoColon + kGga,
     kLongNoColon + kGga, {}, {}},
    {"a marker right after a line that is no marker", "# quenvar log\r\n" + kTyped,
     "# quenvar log\r\n", {kTyped}, {15}},
    {"the log's first line, saying what it holds", kHeader + kGga, kGga, {kHeader}, {0}},
    {"a date and time with nothing after them is no first line",
     "# 2026-12-25 10:55:08 \r\n" + kGga, "# 2026-12-25 10:55:08 \r\n" + kGga, {}, {}},
    {"a date with a letter in it is no first line", "# 2026-12-2x 10:55:08 Quenvar\r\n",
     "# 2026-12-2x 10:55:08 Quenvar\r\n", {}, {}},
    {"a reopen between the receiver's lines", kGga + kReopen + kRmc, kGga + kRmc, {kReopen},
     {kGga.size()}},
    {"a reopen with a bad time is no marker", "# 12:00:0x.678 reopened COM2 (/dev/pts/2)\r\n",
     "# 12:00:0x.678 reopened COM2 (/dev/pts/2)\r\n", {}, {}},
    {"a reopen naming nothing is no marker", "# 12:00:05.678 reopened \r\n" + kGga,
     "# 12:00:05.678 reopened \r\n" + kGga, {}, {}},
    {"nothing", "", "", {}, {}},
};

TEST(LogMarkerFilterTest, TakesOutMarkerLinesAndPassesEveryOtherByteInAnyPieces) {
    for (const Case& c : kCases) {
        // Single bytes split every line at every place, 7 puts the cuts at shifting places within
        // lines, and 65536 exceeds every log here, so each goes in whole.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            const Split got = Filter(c.log, piece);
            EXPECT_EQ(got.receiver, c.receiver) << c.legend << ", pieces of " << piece;
            EXPECT_EQ(got.markers, c.markers) << c.legend << ", pieces of " << piece;
            EXPECT_EQ(got.at, c.at) << c.legend << ", pieces of " << piece;
        }
    }
}

}  // namespace
