/*
 * Drives a CTtffMeter through the states of a run and compares its status text with the expected
 * wording. Each table row holds steps that may begin runs, move the fake clock and hand in lines,
 * and the text is asked for once they are done. No real waiting is involved, so the seconds shown
 * follow from the clock's moves alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TtffTestSupport.h"
#include "ttff/CTtffMeter.h"

namespace {

// The TTFF state as the status line shows it, through every state of a run.
struct StatusCase {
    const char* legend;
    std::function<void(CTtffMeter&, FakeClock&)> steps;
    const char* text;
};

void Feed(CTtffMeter& meter, const std::vector<std::u16string>& lines) {
    for (const auto& line : lines) {
        meter.OnLine(line);
    }
}

const StatusCase kCases[] = {
    {"before the first run", [](CTtffMeter&, FakeClock&) {}, ""},
    {"waiting, counting live",
     [](CTtffMeter& m, FakeClock& clock) {
         m.Begin(ResetKind::Cold, 1, 300.0);
         Feed(m, NoFixSecond(1));
         clock.now += 12.44;
     },
     "Cold reset 12.4 s, waiting for fix"},
    {"fixed, with the RMC count",
     [](CTtffMeter& m, FakeClock& clock) {
         m.Begin(ResetKind::Cold, 1, 300.0);
         for (int s = 1; s <= 39; ++s) {
             clock.now += 1.0;
             Feed(m, NoFixSecond(s));
         }
         // Puts the clock from 139 back to 138.2, which is 38.2 s after Begin at 100; the 39 RMC
         // without a fix and the one with it make 40.
         clock.now = clock.now - 39.0 + 38.2;
         Feed(m, FixSecond(40));
     },
     "Fixed after 38.2 s (40 RMC)"},
    {"fixed by a GGA before its RMC",
     [](CTtffMeter& m, FakeClock& clock) {
         m.Begin(ResetKind::Hot, 1, 300.0);
         Feed(m, NoFixSecond(1));
         clock.now += 2.0;
         // The GGA ends the run when only the RMC of second 1 has come, so the count stays 1.
         m.OnLine(FixSecond(2)[0]);  // the GGA alone
     },
     "Fixed after 2.0 s (1 RMC)"},
    {"timed out",
     [](CTtffMeter& m, FakeClock& clock) {
         m.Begin(ResetKind::Warm, 1, 30.0);
         Feed(m, NoFixSecond(1));
         // Landing exactly on the limit already counts as a timeout, and Check finds it without a
         // further line.
         clock.now += 30.0;
         m.Check();
     },
     "Warm reset: no fix within 30 s"},
    {"failed, with the reason",
     [](CTtffMeter& m, FakeClock& clock) {
         m.Begin(ResetKind::Hot, 1, 300.0);
         clock.now += 1.0;
         m.End(RunResult::Failed, "device gone");
     },
     "Hot reset: failed, device gone"},
    {"stopped",
     [](CTtffMeter& m, FakeClock&) {
         m.Begin(ResetKind::Factory, 1, 300.0);
         m.End(RunResult::Stopped, "stopped");
     },
     "Factory reset: stopped"},
    {"a new run replaces the last one's text",
     [](CTtffMeter& m, FakeClock& clock) {
         m.Begin(ResetKind::Hot, 1, 300.0);
         m.End(RunResult::Stopped, "stopped");
         m.Begin(ResetKind::Cold, 2, 300.0);
         clock.now += 0.04;
     },
     "Cold reset 0.0 s, waiting for fix"},
};

TEST(TtffStatusTextTest, EachStateOfARunHasItsText) {
    for (const StatusCase& c : kCases) {
        // The clock is declared before the meter so that it is destroyed after it: the meter is
        // given functions that point back to this clock.
        FakeClock clock;
        CTtffMeter meter(clock.Monotonic(), clock.Wall());
        c.steps(meter, clock);
        EXPECT_EQ(meter.StatusText(), c.text) << c.legend;
    }
}

}  // namespace
