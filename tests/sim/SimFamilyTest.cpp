// The simulated receiver of each family: which resets it obeys, what it
// answers, what it prints at start-up.

#include "sim/CSimFamily.h"

#include <gtest/gtest.h>

#include "receivers/CReceiverCommands.h"
#include "receivers/CUbxScanner.h"
#include "receivers/UbxFrame.h"
#include "sim/NmeaText.h"

namespace {

std::string Bytes(const std::vector<std::uint8_t>& v) {
    // Built from the range, so that zero bytes inside a frame are kept; a C string would end at
    // the first one.
    return std::string(v.begin(), v.end());
}

// ResetKind is what the monitor's commands use and ResetType what the simulator reports. Naming
// each pair keeps the test independent of the order of the two enumerations.
ResetType Expected(ResetKind kind) {
    switch (kind) {
        case ResetKind::Hot:
            return ResetType::Hot;
        case ResetKind::Warm:
            return ResetType::Warm;
        case ResetKind::Cold:
            return ResetType::Cold;
        case ResetKind::Factory:
            return ResetType::Factory;
    }
    // Reached just for a value outside the four kinds.
    return ResetType::Hot;
}

// Every family's four resets, as the monitor sends them, reach the
// simulator of the same family as that reset and are ignored by the others.
TEST(SimFamily, ObeysItsOwnFamilysResetsOnly) {
    for (ReceiverFamily simulated : kAllFamilies) {
        for (ReceiverFamily sent : kAllFamilies) {
            for (ResetKind kind : kAllResets) {
                // A new simulator for every command, because a factory reset depends on what was
                // received before it. The second argument is the baud rate, which plays no part in
                // this test.
                CSimFamily sim(simulated, 0);
                const SentCommand command = CReceiverCommands::Reset(sent, kind);
                const auto outcome = sim.Feed(Bytes(command.bytes));
                SCOPED_TRACE(std::string(FamilyName(simulated)) + " receiving " + command.what);
                if (simulated == sent) {
                    // ASSERT, since the next line reads the optional.
                    ASSERT_TRUE(outcome.reset);
                    // For u-blox a factory reset is two frames, and fed together they have to come
                    // out as Factory, not as the cold reset the second frame would be alone.
                    EXPECT_EQ(*outcome.reset, Expected(kind));
                } else {
                    EXPECT_FALSE(outcome.reset);
                }
            }
        }
    }
}

TEST(SimFamily, CommandCases) {
    struct Case {
        const char* legend;
        // Without a value the simulator is built with no family, and by the first case below it
        // then obeys the SiRF cold start.
        std::optional<ReceiverFamily> family;
        std::string bytes;
        std::optional<ResetType> reset;
        const char* replyStart;  // "" when no reply
    };
    // A UBX reset command: two sync bytes, class 06 and id 04, length 4, the payload, then two
    // checksum bytes. The payload's FF FF clears all the receiver has stored, which makes the
    // start a cold one. Summing from the class to the end of the payload gives 0E 61.
    const std::string ubxCold = Bytes(std::vector<std::uint8_t>{0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x0E, 0x61});
    std::string ubxColdBad = ubxCold;
    // One more than the correct 0x61, so that nothing but the checksum is wrong.
    ubxColdBad.back() = 0x62;
    // The length is zero: a message sent without its payload is a poll, asking the receiver to
    // answer with the same class and id.
    const std::string monVerPoll = Bytes(std::vector<std::uint8_t>{0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34});
    const Case cases[] = {
        {"without a family: the old SiRF receiver", std::nullopt,
         "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n", ResetType::Cold, ""},
        {"without a family MediaTek commands are ignored", std::nullopt, "$PMTK103*30\r\n",
         std::nullopt, ""},
        {"MediaTek cold start", ReceiverFamily::MediaTek, "$PMTK103*30\r\n", ResetType::Cold, ""},
        {"MediaTek with a bad checksum", ReceiverFamily::MediaTek, "$PMTK103*31\r\n",
         std::nullopt, ""},
        {"MediaTek firmware query", ReceiverFamily::MediaTek, "$PMTK605*31\r\n", std::nullopt,
         "$PMTK705,"},
        {"MediaTek test packet", ReceiverFamily::MediaTek, "$PMTK000*32\r\n", std::nullopt,
         "$PMTK001,0,3*30\r\n"},
        {"u-blox ignores the MediaTek query", ReceiverFamily::Ublox, "$PMTK605*31\r\n",
         std::nullopt, ""},
        {"u-blox cold reset among text", ReceiverFamily::Ublox, "$GPXXX\r\n" + ubxCold + "xx",
         ResetType::Cold, ""},
        {"u-blox reset with a bad checksum is ignored", ReceiverFamily::Ublox, ubxColdBad,
         std::nullopt, ""},
        {"u-blox version poll", ReceiverFamily::Ublox, monVerPoll, std::nullopt, "\xB5\x62\x0A\x04"},
        {"MediaTek ignores the version poll", ReceiverFamily::MediaTek, monVerPoll, std::nullopt,
         ""},
        {"SiRF ignores UBX", ReceiverFamily::Sirf, ubxCold, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        CSimFamily sim(c.family, 0);
        const auto outcome = sim.Feed(c.bytes);
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(outcome.reset, c.reset);
        if (*c.replyStart == '\0') {
            EXPECT_TRUE(outcome.replies.empty());
        } else {
            ASSERT_EQ(outcome.replies.size(), 1u);
            // The start of the reply is enough here, as the rest of a version text may vary. A C
            // string can hold the UBX start because none of its four bytes is zero.
            EXPECT_EQ(outcome.replies[0].rfind(c.replyStart, 0), 0u) << outcome.replies[0];
        }
    }
}

TEST(SimFamily, FactoryNeedsTheDefaultsRestoredFirst) {
    CSimFamily sim(ReceiverFamily::Ublox, 0);
    const auto factory = CReceiverCommands::Reset(ReceiverFamily::Ublox, ResetKind::Factory);
    // The two frames arrive in separate reads: CFG-CFG is acknowledged, the
    // cold reset after it restores the factory state.
    const std::string bytes = Bytes(factory.bytes);
    // The first frame takes 21 bytes, eight of framing and 13 of payload, so the cut falls exactly
    // between the two. The simulator has to remember the first until the second arrives in another
    // Feed.
    const auto first = sim.Feed(bytes.substr(0, 21));
    // Restoring the defaults restarts nothing by itself.
    EXPECT_FALSE(first.reset);
    ASSERT_EQ(first.replies.size(), 1u);
    // An acknowledgement names the class and id of the message it answers, here 06 and 09.
    EXPECT_EQ(first.replies[0], Bytes(UbxFrame(0x05, 0x01, std::vector<std::uint8_t>{0x06, 0x09})));
    EXPECT_EQ(sim.Feed(bytes.substr(21)).reset, ResetType::Factory);
    // Only once: the next cold reset is a cold reset.
    EXPECT_EQ(sim.Feed(bytes.substr(21)).reset, ResetType::Cold);
}

TEST(SimFamily, VersionTextsNameTheFamilyAndSpeed) {
    EXPECT_TRUE(CSimFamily(std::nullopt, 0).StartupTexts().empty());  // today's bytes

    const auto mtk = CSimFamily(ReceiverFamily::MediaTek, 38400).StartupTexts();
    EXPECT_EQ(mtk, (std::vector<std::string>{"$PMTK011,MTKGPS*08\r\n", "$PMTK010,001*2E\r\n"}));
    const auto version = CSimFamily(ReceiverFamily::MediaTek, 38400).Feed("$PMTK605*31\r\n");
    ASSERT_EQ(version.replies.size(), 1u);
    // The speed given to the constructor is not in the start-up texts but has to appear in the
    // answer to the firmware query.
    EXPECT_NE(version.replies[0].find("38400 baud"), std::string::npos);

    const auto ublox = CSimFamily(ReceiverFamily::Ublox, 115200).StartupTexts();
    ASSERT_FALSE(ublox.empty());
    EXPECT_EQ(ublox[0], "$GPTXT,01,01,02,u-blox ag - www.u-blox.com*50\r\n");
    CUbxScanner scanner;
    const auto poll = CSimFamily(ReceiverFamily::Ublox, 115200)
                          .Feed(Bytes(std::vector<std::uint8_t>{0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34}));
    ASSERT_EQ(poll.replies.size(), 1u);
    int frames = 0;
    // The reply goes through the scanner instead of a plain text search, so it also has to be a
    // well-formed frame. The text is then looked for in the payload alone.
    scanner.Feed(std::span(reinterpret_cast<const std::uint8_t*>(poll.replies[0].data()),
                           poll.replies[0].size()),
                 [&](const CUbxScanner::Frame& f) {
                     ++frames;
                     const std::string payload(f.payload.begin(), f.payload.end());
                     EXPECT_NE(payload.find("115200 baud"), std::string::npos);
                 });
    // Had the scanner found no frame, the check inside the callback would not have run and the
    // test would pass unnoticed. The count rules that out and also catches a second frame.
    EXPECT_EQ(frames, 1);

    for (const std::string& line : CSimFamily(ReceiverFamily::Sirf, 4800).StartupTexts()) {
        std::string_view body;
        // ParseSentence has to accept the line and fill body, which starts after the dollar sign.
        // The next line therefore compares the eight characters of "PSRFTXT," from position 0.
        EXPECT_TRUE(ParseSentence(line, body)) << line;
        EXPECT_EQ(body.substr(0, 8), "PSRFTXT,");
    }
}

}  // namespace
