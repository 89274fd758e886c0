#include <gtest/gtest.h>

#include <functional>

#include "TtffTestSupport.h"
#include "json/JsonText.h"
#include "ttff/CTtffCampaign.h"
#include "ttff/TtffStatistics.h"

namespace {

// A receiver that answers a reset: `noFix` seconds without a fix, then fixes.
// Each second moves the clock by one second.
class CampaignTest : public testing::Test {
public:  // the receivers of a table drive it too
    void Feed(const std::vector<std::u16string>& lines) {
        for (const auto& line : lines) {
            campaign.OnLine(line);
        }
    }
    void Seconds(int count, bool fix) {
        for (int i = 0; i < count; ++i) {
            clock.now += 1.0;
            Feed(fix ? FixSecond(second) : NoFixSecond(second));
            ++second;
            campaign.Tick();
        }
    }
    void Advance(double seconds) {
        clock.now += seconds;
        campaign.Tick();
    }

    FakeClock clock;
    RecordingSender sender;
    CTtffCampaign campaign{sender, clock.Monotonic(), clock.Wall()};
    int second = 0;
};

TEST_F(CampaignTest, RunsOfACampaignMeasureFromTheResetToTheFix) {
    std::vector<TtffRun> finished;
    std::string ended;
    campaign.SetRunFinished([&](const TtffRun& r) { finished.push_back(r); });
    campaign.SetCampaignEnded([&](const std::string& m) { ended = m; });
    campaign.Start({ResetKind::Cold, 2, 300.0, 10.0});
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], ResetKind::Cold);
    clock.now += 0.25;
    // A second sent before the reset took effect still shows the old fix.
    Feed(FixSecond(second++));
    EXPECT_TRUE(finished.empty()) << "a fix from before the reset was taken";
    Seconds(37, false);
    EXPECT_EQ(campaign.Meter().StatusText(), "Cold reset 37.2 s, waiting for fix");
    Seconds(1, true);
    ASSERT_EQ(finished.size(), 1u);
    const TtffRun& run = finished[0];
    EXPECT_EQ(run.result, RunResult::Fixed);
    EXPECT_DOUBLE_EQ(run.ttffSeconds, 38.25);
    EXPECT_DOUBLE_EQ(run.receiverSeconds, 37.0);  // 12:00:38 - 12:00:01
    EXPECT_EQ(run.rmcCount, 39);                  // the stale one, 37 without a fix, the fix
    EXPECT_EQ(run.used, 7);
    EXPECT_EQ(run.inView, 3);  // the GSV group before the GGA that brought the fix
    EXPECT_DOUBLE_EQ(run.hdop, 1.3);
    EXPECT_NEAR(run.latitude, 48 + 7.038 / 60, 1e-7);
    EXPECT_EQ(run.startUnixMs, 1717243200000);
    EXPECT_EQ(campaign.Meter().StatusText(), "Fixed after 38.2 s (39 RMC)");
    // The fix is held for the pause before the next reset.
    Seconds(9, true);
    EXPECT_EQ(sender.sent.size(), 1u);
    Seconds(1, true);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(campaign.ProgressText().rfind("Run 2 of 2, ", 0), 0u) << campaign.ProgressText();
    Seconds(3, false);
    Seconds(1, true);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_DOUBLE_EQ(finished[1].ttffSeconds, 4.0);
    EXPECT_EQ(finished[1].number, 2);
    EXPECT_FALSE(campaign.Active());
    EXPECT_EQ(ended, "complete");
    EXPECT_EQ(sender.sent.size(), 2u) << "no reset after the last run";
}

TEST_F(CampaignTest, AFixFromGgaIsCompletedByTheNextRmc) {
    std::vector<TtffRun> finished;
    campaign.SetRunFinished([&](const TtffRun& r) { finished.push_back(r); });
    campaign.ResetSent(ResetKind::Hot, 300.0);
    Seconds(2, false);
    clock.now += 1.0;
    const auto fix = FixSecond(second);
    campaign.OnLine(fix[0]);  // GGA: the clock stops here
    clock.now += 0.5;
    EXPECT_TRUE(finished.empty());
    for (std::size_t i = 1; i < fix.size(); ++i) {
        campaign.OnLine(fix[i]);
    }
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_DOUBLE_EQ(finished[0].ttffSeconds, 3.0);
    EXPECT_EQ(finished[0].rmcCount, 3);
    EXPECT_EQ(finished[0].inView, 3) << "in view at the fix: the GSV after the GGA comes too late";
}

// The CSV and the JSON keep a TTFF to the millisecond; the run holds that
// value, so the window's summary and one made later from its files agree
// (unrounded, these two give a median of 4.070; their files 4.071).
TEST_F(CampaignTest, ARunsTtffIsTheMillisecondValueItsFilesKeep) {
    std::vector<TtffRun> finished;
    campaign.SetRunFinished([&](const TtffRun& r) { finished.push_back(r); });
    clock.now = 1000.0;
    for (const auto& [whole, rest] : {std::pair{3, 0.99562}, std::pair{4, 0.14537}}) {
        campaign.ResetSent(ResetKind::Hot, 300.0);
        Seconds(whole, false);
        clock.now += rest;
        Feed(FixSecond(second++));
    }
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].ttffSeconds, 3.996);
    EXPECT_EQ(finished[1].ttffSeconds, 4.145);
    std::vector<TtffRun> read = finished;
    for (TtffRun& run : read) {
        run.ttffSeconds = std::stod(JsonNumber(run.ttffSeconds, 3));
        run.receiverSeconds = std::stod(JsonNumber(run.receiverSeconds, 3));
    }
    EXPECT_EQ(JsonNumber(Summarise(finished).median, 3), JsonNumber(Summarise(read).median, 3));
    EXPECT_EQ(Summarise(finished).medianReceiverSeconds, Summarise(read).medianReceiverSeconds);
}

TEST_F(CampaignTest, TimeoutsAreRecordedAndTheCampaignGoesOn) {
    campaign.Start({ResetKind::Warm, 3, 5.0, 10.0});
    Seconds(5, false);
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].result, RunResult::Timeout);
    EXPECT_EQ(campaign.Runs()[0].reason, "no fix within 5 s");
    campaign.Tick();
    EXPECT_EQ(sender.sent.size(), 2u) << "the next reset follows a timeout at once";
    Seconds(2, false);
    Seconds(1, true);
    ASSERT_EQ(campaign.Runs().size(), 2u);
    EXPECT_EQ(campaign.Runs()[1].result, RunResult::Fixed);
    Advance(10.0);
    // A receiver that keeps its fix did not obey the reset: a timeout that says so.
    Seconds(5, true);
    ASSERT_EQ(campaign.Runs().size(), 3u);
    EXPECT_EQ(campaign.Runs()[2].result, RunResult::Timeout);
    EXPECT_NE(campaign.Runs()[2].reason.find("never reported the loss of its fix"),
              std::string::npos);
    EXPECT_FALSE(campaign.Active());
}

// A run that did not fix keeps the satellites the receiver saw since the
// reset: they are what tells a tester why (sky hidden, antenna off).
TEST_F(CampaignTest, ARunWithoutAFixRecordsTheSatellitesSeenSinceTheReset) {
    campaign.Start({ResetKind::Cold, 2, 4.0, 10.0});
    Seconds(4, false);  // three in view, none used, no fix
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].result, RunResult::Timeout);
    EXPECT_EQ(campaign.Runs()[0].inView, 3);
    EXPECT_EQ(campaign.Runs()[0].used, 0);
    campaign.Tick();
    // The next run: gone before the receiver said anything of its sky.
    clock.now += 0.5;
    campaign.PortGone("device gone");
    ASSERT_EQ(campaign.Runs().size(), 2u);
    EXPECT_EQ(campaign.Runs()[1].result, RunResult::Failed);
    EXPECT_EQ(campaign.Runs()[1].inView, -1) << "the last run's satellites taken for this one's";
    EXPECT_EQ(campaign.Runs()[1].used, -1);
}

TEST_F(CampaignTest, PortGoneFailsTheRunAndTheNextStartsWhenItIsBack) {
    campaign.Start({ResetKind::Cold, 2, 60.0, 10.0});
    Seconds(10, false);
    campaign.PortGone("device gone");
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].result, RunResult::Failed);
    EXPECT_EQ(campaign.Runs()[0].reason, "device gone");
    EXPECT_EQ(campaign.GetState(), CTtffCampaign::State::WaitingForPort);
    Advance(30.0);
    EXPECT_EQ(sender.sent.size(), 1u);
    campaign.PortBack();
    EXPECT_EQ(sender.sent.size(), 2u);
    Seconds(2, false);
    Seconds(1, true);
    ASSERT_EQ(campaign.Runs().size(), 2u);
    EXPECT_EQ(campaign.Runs()[1].result, RunResult::Fixed);
    EXPECT_EQ(campaign.EndMessage(), "complete");
}

// A run waits for a device that goes away, but the fix after it came back
// is no time to first fix of the reset: the run fails and says why. A device
// away between runs leaves the next run as it is.
TEST_F(CampaignTest, ARunTheDeviceWasAwayInFailsWithHowLongItWasGone) {
    campaign.Start({ResetKind::Cold, 2, 60.0, 10.0});
    Seconds(10, false);
    campaign.PortAway();
    Advance(4.0);
    EXPECT_TRUE(campaign.Runs().empty()) << "the run waits for the device";
    campaign.PortBack();
    Seconds(2, false);
    Seconds(1, true);
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].result, RunResult::Failed);
    EXPECT_EQ(campaign.Runs()[0].reason,
              "device gone 4.0 s during the run; its fix after 17.0 s is no time to first fix");
    // Gone and back in the pause.
    Seconds(4, true);
    campaign.PortAway();
    Advance(2.0);
    campaign.PortBack();
    Seconds(4, true);
    ASSERT_EQ(sender.sent.size(), 2u);
    Seconds(2, false);
    Seconds(1, true);
    ASSERT_EQ(campaign.Runs().size(), 2u);
    EXPECT_EQ(campaign.Runs()[1].result, RunResult::Fixed);
    EXPECT_DOUBLE_EQ(campaign.Runs()[1].ttffSeconds, 3.0);
    EXPECT_EQ(campaign.EndMessage(), "complete");
}

TEST_F(CampaignTest, APortThatStaysAwayEndsTheCampaignWithAMessage) {
    std::string ended;
    campaign.SetCampaignEnded([&](const std::string& m) { ended = m; });
    campaign.Start({ResetKind::Cold, 5, 60.0, 10.0});
    Seconds(3, false);
    campaign.PortGone("device gone");
    Advance(59.0);
    EXPECT_TRUE(campaign.Active());
    Advance(1.0);
    EXPECT_FALSE(campaign.Active());
    EXPECT_EQ(ended, "the port did not come back within 60 s");
    EXPECT_EQ(campaign.ProgressText(), "Campaign the port did not come back within 60 s");
    EXPECT_EQ(campaign.Runs().size(), 1u);
}

TEST_F(CampaignTest, AResetThatCannotBeWrittenIsAFailedRun) {
    sender.fail = true;
    campaign.Start({ResetKind::Cold, 3, 60.0, 10.0});
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].result, RunResult::Failed);
    EXPECT_EQ(campaign.GetState(), CTtffCampaign::State::WaitingForPort);
    sender.fail = false;
    campaign.PortBack();
    EXPECT_EQ(campaign.GetState(), CTtffCampaign::State::Measuring);
}

TEST_F(CampaignTest, StopRecordsTheOpenRunAsStopped) {
    campaign.Start({ResetKind::Factory, 4, 300.0, 10.0});
    Seconds(2, false);
    campaign.Stop();
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].result, RunResult::Stopped);
    EXPECT_FALSE(campaign.Active());
    EXPECT_EQ(campaign.EndMessage(), "stopped after 1 of 4 runs");
    Seconds(50, true);
    EXPECT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST_F(CampaignTest, AResetByHandIsARunOfItsOwnButNotDuringACampaign) {
    campaign.ResetSent(ResetKind::Warm, 300.0);
    Seconds(1, false);
    Seconds(1, true);
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].reset, ResetKind::Warm);
    EXPECT_FALSE(campaign.Active());
    campaign.Start({ResetKind::Cold, 1, 300.0, 10.0});
    campaign.ResetSent(ResetKind::Hot, 300.0);
    Seconds(1, false);
    Seconds(1, true);
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].reset, ResetKind::Cold);
}

// How a receiver shows that it obeyed a reset, or that it did not. Each case
// starts 0.25 s after the reset with one second of the old fix still on its
// way, as a receiver sends it before it takes the command.
struct ObeyCase {
    const char* legend;
    std::function<void(CampaignTest&)> receiver;
    RunResult result;
    double endSeconds;  // when the run ended, from the reset
};

class ObeyTest : public CampaignTest, public testing::WithParamInterface<ObeyCase> {};

TEST_P(ObeyTest, TheRunEndsAsTheReceiverShows) {
    const ObeyCase& c = GetParam();
    std::string ended;
    double endedAt = -1.0;
    campaign.SetCampaignEnded([&](const std::string& m) { ended = m; });
    campaign.SetRunFinished([&](const TtffRun&) { endedAt = clock.now - 100.0; });
    campaign.Start({ResetKind::Cold, 5, 300.0, 10.0});
    clock.now += 0.25;
    Feed(FixSecond(second++));
    c.receiver(*this);
    EXPECT_NEAR(endedAt, c.endSeconds, 1e-9) << c.legend;
    ASSERT_EQ(campaign.Runs().size(), 1u) << c.legend;
    const TtffRun& run = campaign.Runs()[0];
    EXPECT_EQ(run.result, c.result) << c.legend;
    if (c.result == RunResult::Fixed) {
        EXPECT_NEAR(run.ttffSeconds, c.endSeconds, 1e-9) << c.legend;
        EXPECT_FALSE(run.resetNotObeyed) << c.legend;
        EXPECT_TRUE(campaign.Active()) << c.legend;
        return;
    }
    // Found out after the kept-fix time, not at the 300 s timeout, and the
    // campaign stops, saying why.
    EXPECT_TRUE(run.resetNotObeyed) << c.legend;
    EXPECT_EQ(run.reason, "reset not obeyed (SiRF command sent; the receiver kept its fix)");
    EXPECT_FALSE(campaign.Active()) << c.legend;
    EXPECT_EQ(ended, "stopped after run 1 of 5: " + run.reason);
    EXPECT_EQ(campaign.ProgressText(), "Campaign " + ended);
    EXPECT_EQ(sender.sent.size(), 1u) << "no further reset";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObeyTest,
    testing::Values(
        ObeyCase{"the fix kept every second",
                 [](CampaignTest& t) { t.Seconds(12, true); }, RunResult::Failed, 10.25},
        ObeyCase{"the fix kept at gaps shorter than a restart's silence",
                 [](CampaignTest& t) {
                     for (int i = 0; i < 8; ++i) {
                         t.clock.now += 1.4;
                         t.Feed(FixSecond(t.second++));
                         t.campaign.Tick();
                     }
                 },
                 RunResult::Failed, 10.05},
        ObeyCase{"no fix for two seconds, then the fix",
                 [](CampaignTest& t) {
                     t.Seconds(2, false);
                     t.Seconds(1, true);
                 },
                 RunResult::Fixed, 3.25},
        // A hot start so fast that it never reports "no fix": it fell silent
        // while it restarted, and the next fix ends the run.
        ObeyCase{"silent for 1.5 s, then the fix",
                 [](CampaignTest& t) {
                     t.Advance(1.5);
                     t.Seconds(1, true);
                 },
                 RunResult::Fixed, 2.75},
        ObeyCase{"silent between two lines of the fix's second",
                 [](CampaignTest& t) {
                     const auto fix = FixSecond(t.second++);
                     t.clock.now += 0.5;
                     t.campaign.OnLine(fix[0]);
                     t.clock.now += 1.6;
                     t.campaign.OnLine(fix[3]);
                 },
                 RunResult::Fixed, 2.35}),
    [](const testing::TestParamInfo<ObeyCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(CampaignTest, TheFirstResetWaitsForTheFamilyAtMostTwoSeconds) {
    sender.known = false;
    campaign.Start({ResetKind::Cold, 2, 300.0, 10.0});
    EXPECT_EQ(sender.identifies, 1);
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_NE(campaign.ProgressText().find("identifying the receiver"), std::string::npos)
        << campaign.ProgressText();
    Advance(1.0);
    EXPECT_TRUE(sender.sent.empty());
    // Its answer arrives: the first reset goes at once.
    sender.known = true;
    Feed(NoFixSecond(second++));
    EXPECT_EQ(sender.sent.size(), 1u);

    // Nothing tells: after two seconds the reset goes all the same.
    campaign.Stop();
    sender.known = false;
    campaign.Start({ResetKind::Hot, 2, 300.0, 10.0});
    EXPECT_EQ(sender.identifies, 2);
    Advance(1.9);
    EXPECT_EQ(sender.sent.size(), 1u);
    Advance(0.1);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1], ResetKind::Hot);

    // Held with others, it asks but resets with them at once, also when held
    // while it waits.
    campaign.Stop();
    campaign.SetHeld(true);
    campaign.Start({ResetKind::Cold, 2, 300.0, 10.0});
    EXPECT_EQ(sender.identifies, 3);
    EXPECT_EQ(sender.sent.size(), 3u);
    campaign.Stop();
    campaign.SetHeld(false);
    campaign.Start({ResetKind::Cold, 2, 300.0, 10.0});
    EXPECT_EQ(sender.sent.size(), 3u);
    campaign.SetHeld(true);
    EXPECT_EQ(sender.sent.size(), 4u);
}

// With the window's count: a run's RMC count is the title's, which starts
// again some time after the reset (500 ms in the window).
TEST_F(CampaignTest, TheRunsCountIsTheOwnersFromItsRestartToItsFix) {
    campaign.UseOwnerCount();
    campaign.Start({ResetKind::Cold, 2, 300.0, 0.0});
    // The owner's count before its restart belongs to the run before.
    campaign.OnCount(17, true);
    Seconds(1, false);
    campaign.RestartCount();
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        clock.now += 1.0;
        for (const auto& line : NoFixSecond(second)) {
            count += line.find(u"RMC") != std::u16string::npos ? 1 : 0;
            campaign.OnCount(count, false);
            campaign.OnLine(line);
        }
        ++second;
    }
    clock.now += 1.0;
    for (const auto& line : FixSecond(second)) {
        const bool rmc = line.find(u"RMC") != std::u16string::npos;
        campaign.OnCount(count + (rmc ? 1 : 0), rmc);
        campaign.OnLine(line);
    }
    ++second;
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_EQ(campaign.Runs()[0].rmcCount, 4);
    EXPECT_DOUBLE_EQ(campaign.Runs()[0].ttffSeconds, 5.0) << "the GGA stopped the clock";

    // A fix before the count restarted waits for it: the count is then the
    // first RMC counted, which reports the fix.
    Advance(0.0);
    ASSERT_EQ(sender.sent.size(), 2u);
    Advance(1.6);  // a silent restart
    Feed(FixSecond(second++));
    EXPECT_EQ(campaign.Runs().size(), 1u) << "finished before the count restarted";
    campaign.RestartCount();
    campaign.OnCount(1, true);
    ASSERT_EQ(campaign.Runs().size(), 2u);
    EXPECT_EQ(campaign.Runs()[1].rmcCount, 1);
    EXPECT_NEAR(campaign.Runs()[1].ttffSeconds, 1.6, 1e-9);
}

TEST(ResetKindTest, NamesReadBackInAnyCase) {
    for (const ResetKind kind : {ResetKind::Hot, ResetKind::Warm, ResetKind::Cold, ResetKind::Factory}) {
        ResetKind got = ResetKind::Hot;
        std::string lower = ResetKindName(kind);
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_TRUE(ParseResetKind(lower, got));
        EXPECT_EQ(got, kind);
    }
    ResetKind got = ResetKind::Hot;
    EXPECT_FALSE(ParseResetKind("colder", got));
    EXPECT_FALSE(ParseResetKind("", got));
}

}  // namespace
