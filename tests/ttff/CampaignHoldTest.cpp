// A held campaign (receivers side by side whose resets go out together):
// it waits for ResetNow after each pause, and after its port came back.

#include <gtest/gtest.h>

#include "TtffTestSupport.h"
#include "ttff/CTtffCampaign.h"

namespace {

TEST(CampaignHold, AHeldCampaignResetsOnlyWhenReleased) {
    FakeClock clock;
    RecordingSender sender;
    CTtffCampaign campaign{sender, clock.Monotonic(), clock.Wall()};
    campaign.SetHeld(true);
    campaign.Start({ResetKind::Cold, 3, 300.0, 5.0});
    ASSERT_EQ(sender.sent.size(), 1u) << "the first reset goes at the start";
    int second = 0;
    for (int i = 0; i < 3; ++i) {
        clock.now += 1.0;
        for (const auto& line : NoFixSecond(second++)) {
            campaign.OnLine(line);
        }
    }
    for (const auto& line : FixSecond(second++)) {
        campaign.OnLine(line);
    }
    ASSERT_EQ(campaign.Runs().size(), 1u);
    EXPECT_FALSE(campaign.ReadyForReset()) << "holding the fix";
    clock.now += 5.0;
    campaign.Tick();
    campaign.ResetNow();  // the pause is over
    EXPECT_EQ(sender.sent.size(), 2u);

    // Once more, but Tick alone never resets.
    for (const auto& line : NoFixSecond(second++)) {
        campaign.OnLine(line);
    }
    for (const auto& line : FixSecond(second++)) {
        campaign.OnLine(line);
    }
    ASSERT_EQ(campaign.Runs().size(), 2u);
    clock.now += 60.0;
    campaign.Tick();
    EXPECT_EQ(sender.sent.size(), 2u) << "a held campaign reset by itself";
    EXPECT_TRUE(campaign.ReadyForReset());

    // A port that comes back waits for the others too.
    campaign.PortGone("device gone");
    EXPECT_FALSE(campaign.ReadyForReset());
    campaign.PortBack();
    EXPECT_EQ(sender.sent.size(), 2u);
    EXPECT_TRUE(campaign.ReadyForReset());
    campaign.ResetNow();
    EXPECT_EQ(sender.sent.size(), 3u);
    EXPECT_FALSE(campaign.ReadyForReset());
    campaign.ResetNow();
    EXPECT_EQ(sender.sent.size(), 3u) << "ResetNow while a run is open";
}

}  // namespace
