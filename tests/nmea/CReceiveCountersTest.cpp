#include "nmea/CReceiveCounters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A receiver that sends `perBurst` good sentences once every `period`
// seconds, spread over the first 80 ms of each, from `from` to `to`.
void Bursts(CReceiveCounters& counters, double from, double to, int perBurst,
            double period = 1.0) {
    for (double t = from; t < to; t += period) {
        for (int i = 0; i < perBurst; ++i) {
            counters.OnLine(true, t + 0.08 * i / perBurst);
        }
    }
}

// Looked at from any moment, a steady stream reads steady: 22 a second reads
// 22, from the first second on (the window grows in whole seconds to five).
// Also at ten times the pace, and for a stream of one sentence a second.
TEST(ReceiveCounters, ASteadyStreamReadsSteadyWheneverItIsLookedAt) {
    struct Case {
        const char* legend;
        int perBurst;
        double period;
        double rate;
    };
    const Case cases[] = {
        {"22 sentences once a second", 22, 1.0, 22.0},
        {"one sentence a second", 1, 1.0, 1.0},
        {"a clock ten times as fast", 7, 0.1, 70.0},
    };
    for (const Case& c : cases) {
        for (double now = 101.0; now < 130.0; now += 0.037) {
            // What has arrived by `now`, then a look at it.
            CReceiveCounters seen;
            seen.Restart(100.0, 0);
            for (double t = 100.0; t <= now; t += c.period) {
                for (int i = 0; i < c.perBurst; ++i) {
                    const double at = t + 0.08 * c.period * i / c.perBurst;
                    if (at <= now) {
                        seen.OnLine(true, at);
                    }
                }
            }
            ASSERT_NEAR(seen.Rate(now), c.rate, 1e-9) << c.legend << " at " << now - 100.0 << " s";
        }
    }
}

TEST(ReceiveCounters, LineNoiseReadsNoneAndCountsAsFailures) {
    CReceiveCounters counters;
    counters.Restart(0.0, 0);
    for (int i = 0; i < 1000; ++i) {
        counters.OnLine(false, i * 0.01);
    }
    EXPECT_EQ(counters.Rate(10.0), 0.0);
    EXPECT_EQ(counters.Sentences(), 0);
    EXPECT_EQ(counters.ChecksumFailures(), 1000);
    EXPECT_LT(counters.LastSentenceAt(), 0.0) << "a line that failed is no sentence";
}

// The last good sentence's time, whatever failed after it; silence empties
// the rate five seconds after the last sentence.
TEST(ReceiveCounters, TheLastSentenceIsTheLastGoodOneAndSilenceReadsNone) {
    CReceiveCounters counters;
    counters.Restart(0.0, 0);
    Bursts(counters, 0.0, 9.5, 10);  // the last burst at 9 s
    EXPECT_NEAR(counters.Rate(9.5), 10.0, 1e-9);
    counters.OnLine(false, 10.5);
    EXPECT_NEAR(counters.LastSentenceAt(), 9.072, 1e-9);
    EXPECT_NEAR(counters.Rate(12.5), 4.0, 1e-9);  // two bursts in the last five seconds
    EXPECT_EQ(counters.Rate(14.1), 0.0);
}

TEST(ReceiveCounters, ARestartCountsFromZeroAndTheLostBytesFromThen) {
    CReceiveCounters counters;
    counters.Restart(0.0, 100);
    Bursts(counters, 0.0, 5.0, 4);
    counters.OnLine(false, 5.0);
    EXPECT_EQ(counters.Sentences(), 20);
    EXPECT_EQ(counters.ChecksumFailures(), 1);
    EXPECT_EQ(counters.LostBytes(1100), 1000u);

    counters.Restart(6.0, 1100);
    EXPECT_EQ(counters.Sentences(), 0);
    EXPECT_EQ(counters.ChecksumFailures(), 0);
    EXPECT_EQ(counters.LostBytes(1100), 0u);
    EXPECT_EQ(counters.LostBytes(1164), 64u);
    EXPECT_LT(counters.LastSentenceAt(), 0.0);
    EXPECT_EQ(counters.Rate(6.5), 0.0) << "what came before the restart is not counted";
    EXPECT_EQ(counters.StartedAt(), 6.0);
}

}  // namespace

namespace {

// UBX frames have a rate of their own; a frame that fails its checksum is a
// checksum failure as a line's is; a good frame is data as a sentence is.
TEST(ReceiveCounters, FramesAreCountedBesideTheSentences) {
    CReceiveCounters c;
    c.Restart(100.0, 0);
    for (int s = 0; s < 10; ++s) {
        const double t = 100.0 + s;
        for (int i = 0; i < 22; ++i) {
            c.OnLine(true, t + 0.001 * i);
        }
        for (int i = 0; i < 9; ++i) {
            c.OnFrame(true, t + 0.05 + 0.001 * i);
        }
    }
    c.OnFrame(false, 109.5);
    c.OnLine(false, 109.6);
    EXPECT_DOUBLE_EQ(c.Rate(109.9), 22.0);
    EXPECT_DOUBLE_EQ(c.FrameRate(109.9), 9.0);
    EXPECT_EQ(c.Sentences(), 220);
    EXPECT_EQ(c.Frames(), 90);
    EXPECT_EQ(c.ChecksumFailures(), 2);
    c.OnFrame(true, 111.0);
    EXPECT_DOUBLE_EQ(c.LastSentenceAt(), 111.0);
}

}  // namespace
