// Every family's commands byte for byte, the UBX checksum, typed commands and
// the marker lines.

#include "receivers/CReceiverCommands.h"

#include <gtest/gtest.h>

#include "receivers/UbxFrame.h"

namespace {

// Each int is cut to its low 8 bits, so a value above 0xFF in a table would change without notice.
std::vector<std::uint8_t> Hex(std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> v;
    for (int b : bytes) {
        v.push_back(static_cast<std::uint8_t>(b));
    }
    return v;
}

// Only the characters are copied, with no zero at the end, so an expected command must spell out
// its own CR LF.
std::vector<std::uint8_t> Text(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// 21 bytes: two sync bytes, class 06, id 09, the length 0D 00 (low byte first, so 13), 13 payload
// bytes and two checksum bytes.
const std::vector<std::uint8_t> kUbxCfgCfgDefaults =
    Hex({0xB5, 0x62, 0x06, 0x09, 0x0D, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
         0xFF, 0x00, 0x00, 0x03, 0x1B, 0x9A});
// The checksum is two sums modulo 256 over the bytes from 06 to the end of the payload. The first
// is 06+04+04+00+FF+FF+02+00 = 20E, kept as 0E. The second adds up the first's value after each
// byte: 06+0A+0E+0E+0D+0C+0E+0E = 61.
const std::vector<std::uint8_t> kUbxCold =
    Hex({0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x0E, 0x61});

// `a` is a copy, so appending to it leaves the shared frame constants as they are for the other
// tests.
std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `bytes` is what goes to the port, `text` what a person reads: an NMEA command without its CR LF,
// or a binary one as hex pairs.
struct ResetCase {
    ReceiverFamily family;
    ResetKind kind;
    std::vector<std::uint8_t> bytes;
    const char* what;
    std::string text;
};

TEST(ReceiverCommands, EveryResetOfEveryFamilyByteForByte) {
    // The NMEA checksum is the XOR of the characters between "$" and "*", so it moves with the
    // digit that picks the reset. From PMTK101 to PMTK102 the last character changes by '1' XOR
    // '2' = 3, and 32 becomes 31. The u-blox factory reset is the one case with two frames in a
    // single command: the configuration frame must come first, then the cold reset.
    const ResetCase cases[] = {
        {ReceiverFamily::Sirf, ResetKind::Hot, Text("$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n"),
         "Hot reset (SiRF)", "$PSRF104,0,0,0,96000,0,0,12,1*1F"},
        {ReceiverFamily::Sirf, ResetKind::Warm, Text("$PSRF104,0,0,0,96000,0,0,12,2*1C\r\n"),
         "Warm reset (SiRF)", "$PSRF104,0,0,0,96000,0,0,12,2*1C"},
        {ReceiverFamily::Sirf, ResetKind::Cold, Text("$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n"),
         "Cold reset (SiRF)", "$PSRF104,0,0,0,96000,0,0,12,4*1A"},
        {ReceiverFamily::Sirf, ResetKind::Factory, Text("$PSRF104,0,0,0,96000,0,0,12,8*16\r\n"),
         "Factory reset (SiRF)", "$PSRF104,0,0,0,96000,0,0,12,8*16"},
        {ReceiverFamily::MediaTek, ResetKind::Hot, Text("$PMTK101*32\r\n"), "Hot reset (MediaTek)",
         "$PMTK101*32"},
        {ReceiverFamily::MediaTek, ResetKind::Warm, Text("$PMTK102*31\r\n"),
         "Warm reset (MediaTek)", "$PMTK102*31"},
        {ReceiverFamily::MediaTek, ResetKind::Cold, Text("$PMTK103*30\r\n"),
         "Cold reset (MediaTek)", "$PMTK103*30"},
        {ReceiverFamily::MediaTek, ResetKind::Factory, Text("$PMTK104*37\r\n"),
         "Factory reset (MediaTek)", "$PMTK104*37"},
        {ReceiverFamily::Ublox, ResetKind::Hot,
         Hex({0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x68}),
         "Hot reset (u-blox)", "B5 62 06 04 04 00 00 00 02 00 10 68"},
        {ReceiverFamily::Ublox, ResetKind::Warm,
         Hex({0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x11, 0x6C}),
         "Warm reset (u-blox)", "B5 62 06 04 04 00 01 00 02 00 11 6C"},
        {ReceiverFamily::Ublox, ResetKind::Cold, kUbxCold, "Cold reset (u-blox)",
         "B5 62 06 04 04 00 FF FF 02 00 0E 61"},
        {ReceiverFamily::Ublox, ResetKind::Factory, Join(kUbxCfgCfgDefaults, kUbxCold),
         "Factory reset (u-blox)",
         "B5 62 06 09 0D 00 FF FF 00 00 00 00 00 00 FF FF 00 00 03 1B 9A "
         "B5 62 06 04 04 00 FF FF 02 00 0E 61"},
    };
    for (const ResetCase& c : cases) {
        const SentCommand command = CReceiverCommands::Reset(c.family, c.kind);
        // The rows share the checks below, so a failure needs the trace to tell which reset it
        // was.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(command.bytes, c.bytes);
        EXPECT_EQ(command.what, c.what);
        EXPECT_EQ(command.text, c.text);
        EXPECT_EQ(command.family, c.family);
        EXPECT_EQ(command.reset, c.kind);
    }
    // The specified SiRF commands are 34 bytes, with no terminating zero.
    EXPECT_EQ(CReceiverCommands::Reset(ReceiverFamily::Sirf, ResetKind::Cold).bytes.size(), 34u);
}

// A query exists for MediaTek and u-blox only; for SiRF the result is empty, so callers have to
// test it before use. The u-blox query has a zero length and no payload, and its checksum covers
// just 0A 04 00 00.
TEST(ReceiverCommands, IdentifyQueries) {
    const auto mtk = CReceiverCommands::Identify(ReceiverFamily::MediaTek);
    ASSERT_TRUE(mtk);
    EXPECT_EQ(mtk->bytes, Text("$PMTK605*31\r\n"));
    EXPECT_EQ(mtk->what, "Identify (MediaTek)");
    const auto ublox = CReceiverCommands::Identify(ReceiverFamily::Ublox);
    ASSERT_TRUE(ublox);
    EXPECT_EQ(ublox->bytes, Hex({0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34}));
    EXPECT_EQ(ublox->text, "B5 62 0A 04 00 00 0E 34");
    EXPECT_FALSE(CReceiverCommands::Identify(ReceiverFamily::Sirf));
}

// The checksum over class, id, length and payload of the documented frames.
TEST(UbxChecksum, DocumentedFrames) {
    const std::vector<std::uint8_t> frames[] = {
        Hex({0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x68}),
        Hex({0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x11, 0x6C}),
        kUbxCold,
        Hex({0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34}),
        kUbxCfgCfgDefaults,
    };
    for (const auto& frame : frames) {
        // Drops the two sync bytes in front and the two checksum bytes behind. A 12-byte frame
        // leaves 8 bytes: class, id, two of length and four of payload.
        const std::span<const std::uint8_t> body(frame.data() + 2, frame.size() - 4);
        const auto ck = UbxChecksum(body);
        EXPECT_EQ(ck[0], frame[frame.size() - 2]) << CReceiverCommands::DisplayText(frame);
        EXPECT_EQ(ck[1], frame[frame.size() - 1]) << CReceiverCommands::DisplayText(frame);
        // Rebuilding the frame from its class, id and payload also checks the sync bytes and the
        // length, which the two sums alone do not. For the query without payload, subspan(4) of a
        // 4-byte body is empty, which is allowed.
        EXPECT_EQ(UbxFrame(frame[2], frame[3], body.subspan(4)), frame);
    }
    // Both sums wrap at 256.
    const std::vector<std::uint8_t> big(300, 0xFF);
    const auto ck = UbxChecksum(big);
    // 300 * 255 = 76500, which leaves 212 (D4) modulo 256.
    EXPECT_EQ(ck[0], static_cast<std::uint8_t>(300 * 255));
    // After k bytes the first sum is 255 * k, so the second is 255 * (1 + 2 + ... + 300) =
    // 11513250, which leaves 162 (A2). The product still fits an int before the cast.
    EXPECT_EQ(ck[1], static_cast<std::uint8_t>(255 * (300 * 301 / 2)));
}

TEST(ReceiverCommands, TypedCommands) {
    struct Case {
        const char* legend;
        const char* typed;
        // Empty means that the typed text is refused and no command is made.
        std::optional<std::vector<std::uint8_t>> bytes;
        std::string text;
    };
    // A star starts a checksum only when two hex digits end the text after it. In "$PX,a*b" it
    // does not, so the star and the "b" are summed with the rest and *0D is appended.
    const Case cases[] = {
        {"NMEA without checksum gets it", "$PMTK000", Text("$PMTK000*32\r\n"), "$PMTK000*32"},
        {"NMEA with its checksum is kept", "$PMTK605*31", Text("$PMTK605*31\r\n"), "$PMTK605*31"},
        {"a wrong checksum is sent as typed", "$PMTK605*00", Text("$PMTK605*00\r\n"),
         "$PMTK605*00"},
        {"blanks around are dropped", "  $PMTK101 ", Text("$PMTK101*32\r\n"), "$PMTK101*32"},
        {"a star inside is part of the body", "$PX,a*b", Text("$PX,a*b*0D\r\n"), "$PX,a*b*0D"},
        {"hex with blanks", "B5 62 0A 04 00 00 0E 34",
         Hex({0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34}), "B5 62 0A 04 00 00 0E 34"},
        {"hex without blanks, lower case", "b5620a0400000e34",
         Hex({0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34}), "B5 62 0A 04 00 00 0E 34"},
        {"hex with 0x and commas", "0xB5,0x62", Hex({0xB5, 0x62}), "B5 62"},
        {"hex that spells text is still shown as hex", "24 41", Hex({0x24, 0x41}), "24 41"},
        {"an odd digit is no byte", "B5 6", std::nullopt, ""},
        {"words are neither", "hello", std::nullopt, ""},
        {"empty", "   ", std::nullopt, ""},
        {"control characters are not typed text", "$PM\x01TK", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto command = CReceiverCommands::Typed(c.typed);
        SCOPED_TRACE(c.legend);
        // Must stop the test on a mismatch: the checks below dereference `c.bytes` whenever a
        // command came back.
        ASSERT_EQ(command.has_value(), c.bytes.has_value());
        if (command) {
            EXPECT_EQ(command->bytes, *c.bytes);
            EXPECT_EQ(command->text, c.text);
            EXPECT_EQ(command->what, "Command");
            // A typed command carries no reset kind, even where its bytes equal those of a known
            // reset, as "$PMTK101" does.
            EXPECT_FALSE(command->reset);
        }
    }
}

TEST(ReceiverCommands, MarkerLinesAndReadingThemBack) {
    const SentCommand cold = CReceiverCommands::Reset(ReceiverFamily::Sirf, ResetKind::Cold);
    // The time is padded to fixed widths, two digits for hours, minutes and seconds and three for
    // milliseconds: 8 ms is written as .008.
    EXPECT_EQ(CReceiverCommands::MarkerLine(12, 0, 1, 234, cold),
              "# 12:00:01.234 sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A\r\n");
    const SentCommand ubx = CReceiverCommands::Reset(ReceiverFamily::Ublox, ResetKind::Hot);
    EXPECT_EQ(CReceiverCommands::MarkerLine(9, 5, 7, 8, ubx),
              "# 09:05:07.008 sent Hot reset (u-blox): B5 62 06 04 04 00 00 00 02 00 10 68\r\n");

    for (ReceiverFamily family : kAllFamilies) {
        for (ResetKind kind : kAllResets) {
            // The line holds only the time, the description and the text, so family and reset kind
            // have to be recovered from the description. A new family or reset whose description
            // is not recognised when read back fails here.
            const SentCommand c = CReceiverCommands::Reset(family, kind);
            const auto m = CReceiverCommands::ParseMarkerLine(
                CReceiverCommands::MarkerLine(23, 59, 58, 999, c));
            ASSERT_TRUE(m) << c.what;
            // 23:59:58.999 is 86398 seconds and 999 ms after midnight, so 86398999.
            EXPECT_EQ(m->timeOfDayMs, ((23 * 60 + 59) * 60 + 58) * 1000 + 999);
            EXPECT_EQ(m->what, c.what);
            EXPECT_EQ(m->text, c.text);
            EXPECT_EQ(m->family, family);
            EXPECT_EQ(m->reset, kind);
        }
    }
    // The line end is optional when reading back: this line has no CR LF. "Command" names neither
    // a family nor a reset, so both stay empty.
    const auto typed = CReceiverCommands::ParseMarkerLine("# 00:00:00.000 sent Command: $PMTK000*32");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->what, "Command");
    EXPECT_FALSE(typed->family);
    EXPECT_FALSE(typed->reset);
    const auto identify = CReceiverCommands::ParseMarkerLine(CReceiverCommands::MarkerLine(
        1, 2, 3, 4, *CReceiverCommands::Identify(ReceiverFamily::MediaTek)));
    ASSERT_TRUE(identify);
    EXPECT_EQ(identify->family, ReceiverFamily::MediaTek);
    EXPECT_FALSE(identify->reset);

    // Each line breaks one part of the form: no "# " in front, no time, "got" in place of "sent",
    // a letter in the minutes, no colon after the description.
    for (const char* other : {"$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n", "# a comment\r\n",
                              "# 12:00:01.234 got Cold reset (SiRF): x", "# 12:0x:01.234 sent A: b",
                              "# 12:00:01.234 sent no colon"}) {
        EXPECT_FALSE(CReceiverCommands::ParseMarkerLine(other)) << other;
    }
}

// The words are matched exactly, case included, and differ from the names shown: "ublox" is the
// word, "u-blox" the name. "auto" is no family, so a caller has to handle it apart.
TEST(ReceiverFamily, WordsAndNames) {
    EXPECT_EQ(FamilyFromWord("sirf"), ReceiverFamily::Sirf);
    EXPECT_EQ(FamilyFromWord("mtk"), ReceiverFamily::MediaTek);
    EXPECT_EQ(FamilyFromWord("ublox"), ReceiverFamily::Ublox);
    EXPECT_FALSE(FamilyFromWord("auto"));
    EXPECT_FALSE(FamilyFromWord("SiRF"));
    EXPECT_EQ(FamilyName(ReceiverFamily::Ublox), "u-blox");
}

}  // namespace
