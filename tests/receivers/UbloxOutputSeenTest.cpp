// What a u-blox receiver is seen sending, from the lines the raw view shows:
// NMEA, UBX or both over the last few seconds, told only once it has been
// watched that long, from good navigation lines only.

#include "receivers/CUbloxOutputSeen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Output = CUbloxOutput::Output;
constexpr double W = CUbloxOutputSeen::kWindowSeconds;

struct Line {
    // Seconds, on the same scale as from and asked.
    double at;
    const char* text;
    // Handed to OnLine as the verdict on the line, so a case states it apart from the text.
    bool ok = true;
};

// The two kinds as the raw view shows them: a sentence is its own text, a frame is a "# ubx" line
// with the message's name and bytes in hex.
const char* const kRmc = "$GNRMC,120000.00,A,4807.03800,N,01131.00200,E,0.0,,010624,,,A*6B\r\n";
const char* const kPvt = "# ubx NAV-PVT B5 62 01 07 5C 00 ...\r\n";

TEST(UbloxOutputSeen, NmeaUbxOrBothOverTheLastWindowOnceWatchedThatLong) {
    struct Case {
        const char* legend;
        double from;  // Restart
        std::vector<Line> lines;
        double asked;
        // No value stands both for a receiver not yet watched a whole window and for a window in
        // which nothing counted.
        std::optional<Output> seen;
    };
    // Several times sit on the window's edges. After a restart at 0 there is an answer at W but
    // none at W - 0.1. A line exactly W old no longer counts: in the silent case the sentence of
    // second 1 is gone at 1 + W.
    const Case cases[] = {
        {"sentences", 0, {{1, kRmc}, {2, kRmc}}, W, Output::Nmea},
        {"frames", 0, {{1, kPvt}, {4.5, "# ubx NAV-SAT B5 62 01 35 ...\r\n"}}, W + 1, Output::Ubx},
        {"both", 0, {{1, kRmc}, {1.1, kPvt}}, W, Output::Both},
        {"not watched a whole window yet", 0, {{1, kRmc}, {1.1, kPvt}}, W - 0.1, std::nullopt},
        {"the sentences stopped a window ago", 0, {{1, kRmc}, {1.1, kPvt}, {6.5, kPvt}}, 1 + W + 0.1,
         Output::Ubx},
        {"silent for a window", 0, {{1, kRmc}}, 1 + W, std::nullopt},
        {"texts, answers and the version are no output", 0,
         {{1, "$GPTXT,01,01,02,u-blox ag - www.u-blox.com*50\r\n"},
          {1, "$PUBX,00,120000.00,4807.03800,N*00\r\n"},
          {1, "# ubx MON-VER B5 62 0A 04 64 00 ...\r\n"},
          {1, "# ubx ACK-ACK B5 62 05 01 02 00 06 8A 98 C1\r\n"}},
         W, std::nullopt},
        {"bad checksums do not count", 0,
         {{1, kRmc, false}, {1, "# ubx NAV-PVT (bad checksum) B5 62 01 07 ...\r\n", false}, {2, kPvt}},
         W, Output::Ubx},
        {"before the restart's moment nothing counts", 10, {{9, kRmc}, {11, kPvt}}, 10 + W,
         Output::Ubx},
        {"the window counts from the restart's moment", 10, {{11, kPvt}}, 10 + W - 0.1, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.legend);
        CUbloxOutputSeen seen;
        seen.Restart(k.from);
        for (const Line& line : k.lines) {
            // Each byte becomes one UTF-16 unit, which is right here because the texts are plain
            // ASCII.
            const std::string text = line.text;
            seen.OnLine(std::u16string(text.begin(), text.end()), line.ok, line.at);
        }
        EXPECT_EQ(seen.Seen(k.asked), k.seen);
    }
}

// A restart forgets what was seen: a new choice is judged on what follows.
TEST(UbloxOutputSeen, ARestartForgetsWhatWasSeen) {
    CUbloxOutputSeen seen;
    seen.Restart(0);
    const std::u16string rmc(kRmc, kRmc + std::char_traits<char>::length(kRmc));
    const std::u16string pvt(kPvt, kPvt + std::char_traits<char>::length(kPvt));
    seen.OnLine(rmc, true, 1);
    seen.OnLine(pvt, true, 1);
    EXPECT_EQ(seen.Seen(W), Output::Both);
    seen.Restart(W);
    // Asked at 2 * W, a whole window after the second restart; sooner there would be no answer
    // yet.
    seen.OnLine(pvt, true, W + 1);
    EXPECT_EQ(seen.Seen(2 * W), Output::Ubx);
}

}  // namespace
