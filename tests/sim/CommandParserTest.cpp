#include "sim/CCommandParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<ResetType> Feed(std::string_view bytes) {
    CCommandParser parser;
    std::vector<ResetType> resets;
    parser.Feed(bytes, [&](ResetType t) { resets.push_back(t); });
    return resets;
}

TEST(CommandParser, TheMonitorsFourResetCommands) {
    EXPECT_EQ(Feed("$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n"), std::vector{ResetType::Hot});
    EXPECT_EQ(Feed("$PSRF104,0,0,0,96000,0,0,12,2*1C\r\n"), std::vector{ResetType::Warm});
    EXPECT_EQ(Feed("$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n"), std::vector{ResetType::Cold});
    EXPECT_EQ(Feed("$PSRF104,0,0,0,96000,0,0,12,8*16\r\n"), std::vector{ResetType::Factory});
}

TEST(CommandParser, StreamCases) {
    struct Case {
        const char* legend;
        std::string bytes;
        std::vector<ResetType> resets;
    };
    const std::string cold = "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";
    const std::vector<Case> cases = {
        {"bad checksum is ignored", "$PSRF104,0,0,0,96000,0,0,12,4*1B\r\n", {}},
        {"no checksum is ignored", "$PSRF104,0,0,0,96000,0,0,12,4\r\n", {}},
        {"XON/XOFF bytes inside are skipped",
         "$PSRF104,0,0,\x13\x11"
         "0,96000,0,0,12,4*1A\x11\r\n",
         {ResetType::Cold}},
        {"garbage before and a cut-off sentence before",
         "xx\x7f$PSRF104,0,0$" + cold,
         {ResetType::Cold}},
        {"two commands back to back",
         cold + "$PSRF104,0,0,0,96000,0,0,12,2*1C\n",
         {ResetType::Cold, ResetType::Warm}},
        {"lower-case checksum", "$PSRF104,0,0,0,96000,0,0,12,1*1f\r\n", {ResetType::Hot}},
        {"another position, same reset field",
         "$PSRF104,37.3875111,-121.97232,0,96000,237759,922,12,2*36\r\n",
         {ResetType::Warm}},
        {"several bits: the widest reset wins",
         "$PSRF104,0,0,0,96000,0,0,12,6*18\r\n",
         {ResetType::Cold}},
        {"reset field 0 is a plain restart",
         "$PSRF104,0,0,0,96000,0,0,12,0*1E\r\n",
         {ResetType::Hot}},
        {"other SiRF input is no reset", "$PSRF100,1,9600,8,1,0*0D\r\n", {}},
        {"a reset field that is no number", "$PSRF104,0,0,0,96000,0,0,12,X*76\r\n", {}},
        {"too few fields", "$PSRF104,0,0,0,96000*2D\r\n", {}},
        {"no line feed yet", "$PSRF104,0,0,0,96000,0,0,12,4*1A", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Feed(c.bytes), c.resets) << c.legend;
    }
}

TEST(CommandParser, CommandSplitAcrossReadsAndOverlongLinesDropped) {
    CCommandParser parser;
    std::vector<ResetType> resets;
    auto onReset = [&](ResetType t) { resets.push_back(t); };
    parser.Feed("$PSRF104,0,0,0,9", onReset);
    parser.Feed("6000,0,0,12,2*1C\r", onReset);
    EXPECT_TRUE(resets.empty());
    parser.Feed("\n", onReset);
    EXPECT_EQ(resets, std::vector{ResetType::Warm});

    // A line that never ends is dropped at the cap; the next "$" starts over.
    parser.Feed("$" + std::string(CCommandParser::kMaxLine * 4, 'A') + "\r\n", onReset);
    parser.Feed("$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n", onReset);
    EXPECT_EQ(resets, (std::vector{ResetType::Warm, ResetType::Cold}));
}

}  // namespace
