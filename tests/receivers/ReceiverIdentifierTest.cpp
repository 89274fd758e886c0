// The family told from what the receiver sends, the versions kept, UBX frames
// found among NMEA text, and the speed search's order.

#include "receivers/CReceiverIdentifier.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "receivers/CIdentifyingRing.h"
#include "receivers/CSpeedSearch.h"
#include "receivers/CUbxScanner.h"
#include "receivers/NmeaCommand.h"
#include "receivers/UbxFrame.h"
#include "serial/CByteRing.h"

namespace {

// `body` goes without "$" and checksum, which NmeaCommand adds along with CR LF. Each byte then
// becomes one 16-bit character, the form OnLine takes.
std::u16string Line(std::string_view body) {
    const std::vector<std::uint8_t> bytes = NmeaCommand(body);
    return std::u16string(bytes.begin(), bytes.end());
}

// A MON-VER answer: software and hardware versions, then extensions.
std::vector<std::uint8_t> MonVer(const std::string& sw, const std::string& hw,
                                 const std::vector<std::string>& extensions) {
    // The software text has bytes 0 to 29 and the hardware text bytes 30 to 39. Nothing is cut
    // here: `sw` must fit 30 bytes, `hw` 10 and each extension 30, or the copies run into the next
    // field or past the end.
    std::vector<std::uint8_t> payload(40, 0);
    std::copy(sw.begin(), sw.end(), payload.begin());
    std::copy(hw.begin(), hw.end(), payload.begin() + 30);
    for (const std::string& e : extensions) {
        // Zeros fill the rest of the field, so an empty extension still takes its 30 bytes.
        std::vector<std::uint8_t> field(30, 0);
        std::copy(e.begin(), e.end(), field.begin());
        payload.insert(payload.end(), field.begin(), field.end());
    }
    return UbxFrame(0x0A, 0x04, payload);
}

TEST(ReceiverIdentifier, FamilyAndVersionFromSentences) {
    struct Case {
        const char* legend;
        std::vector<std::u16string> lines;
        std::optional<ReceiverFamily> family;
        std::vector<std::string> versions;
    };
    // Line() computes a right checksum; sentences written out in full have a fixed one, which is
    // how the wrong and the absent checksum get in. In the length cases "$" + "PSRFTXT," + 68 +
    // "*hh" + CR LF is 1 + 8 + 68 + 3 + 2 = 82 characters, so 68 is the longest text kept and 69
    // is one too many.
    const Case cases[] = {
        {"plain GPS sentences tell nothing",
         {Line("GPRMC,120000.000,V,,,,,,,010120,,,N"), Line("GPGGA,1,2,3")},
         std::nullopt,
         {}},
        {"SiRF version text",
         {Line("PSRFTXT,Version:GSW3.5.0_3.5.00.00-SDK-3EP2.01")},
         ReceiverFamily::Sirf,
         {"Version:GSW3.5.0_3.5.00.00-SDK-3EP2.01"}},
        {"MediaTek start-up lines", {u"$PMTK011,MTKGPS*08\r\n", u"$PMTK010,001*2E\r\n"},
         ReceiverFamily::MediaTek, {}},
        {"MediaTek firmware answer",
         {Line("PMTK705,AXN_2.10_3339_2012072601,5223,PA6H,1.0")},
         ReceiverFamily::MediaTek,
         {"Firmware: AXN_2.10_3339_2012072601,5223,PA6H,1.0"}},
        {"u-blox banner and versions",
         {u"$GPTXT,01,01,02,u-blox ag - www.u-blox.com*50\r\n",
          Line("GPTXT,01,01,02,HW  UBX-G70xx   00070000 FF7FFFFFo"),
          Line("GNTXT,01,01,02,ROM CORE 1.00 (59842) Jun 27 2012 17:43:52")},
         ReceiverFamily::Ublox,
         {"HW  UBX-G70xx   00070000 FF7FFFFFo", "ROM CORE 1.00 (59842) Jun 27 2012 17:43:52"}},
        {"another receiver's text line is not u-blox", {Line("GPTXT,01,01,02,ANTSTATUS=OK")},
         std::nullopt, {}},
        {"a bad checksum counts for nothing", {u"$PMTK011,MTKGPS*09\r\n"}, std::nullopt, {}},
        {"no checksum counts for nothing", {u"$PMTK011,MTKGPS\r\n"}, std::nullopt, {}},
        {"the latest family wins and forgets the old versions",
         {Line("PSRFTXT,Version:GSW3"), u"$PMTK011,MTKGPS*08\r\n"},
         ReceiverFamily::MediaTek,
         {}},
        {"a version said twice is kept once",
         {Line("PSRFTXT,Version:A"), Line("PSRFTXT,Version:A")},
         ReceiverFamily::Sirf,
         {"Version:A"}},
        {"bytes above ASCII are no sentence", {u"$PMTK011,MTKGPS\u00e9*08\r\n"}, std::nullopt, {}},
        // "$", the body, "*", two digits, CR LF: 82 characters at most.
        {"a text of the longest sentence is a version",
         {Line("PSRFTXT," + std::string(68, 'A'))},
         ReceiverFamily::Sirf,
         {std::string(68, 'A')}},
        {"a text one character longer is none, its family still told",
         {Line("PSRFTXT," + std::string(69, 'A')), Line("PSRFTXT," + std::string(9000, 'B'))},
         ReceiverFamily::Sirf,
         {}},
        {"an over-long u-blox or MediaTek version is none",
         {Line("GPTXT,01,01,02,HW " + std::string(80, 'C')),
          Line("PMTK705," + std::string(80, 'D'))},
         ReceiverFamily::MediaTek,
         {}},
    };
    for (const Case& c : cases) {
        // A new identifier for each case, since family and versions build up over the lines.
        // Within a case the order counts: the last family told is the one that stays.
        CReceiverIdentifier id;
        for (const auto& line : c.lines) {
            id.OnLine(line);
        }
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(id.Detected(), c.family);
        EXPECT_EQ(id.Versions(), c.versions);
    }
}

// A receiver that sends a new text every second for a long campaign: the
// texts kept stop at the first kMaxVersions.
TEST(ReceiverIdentifier, TheTextsOfAReceiverAreBoundedOverALongRun) {
    CReceiverIdentifier id;
    for (int i = 0; i < 1000; ++i) {
        id.OnLine(Line("PSRFTXT,noise " + std::to_string(i)));
    }
    // Stops the test if the count is off, so front() and back() are not called on an empty list.
    ASSERT_EQ(id.Versions().size(), CReceiverIdentifier::kMaxVersions);
    EXPECT_EQ(id.Versions().front(), "noise 0");
    // Texts 0 to 15 make 16, so this literal has to change together with kMaxVersions. The first
    // ones are kept and the later ones dropped, not the other way round.
    EXPECT_EQ(id.Versions().back(), "noise 15");
}

TEST(ReceiverIdentifier, UbxFramesAmongTextAndClear) {
    CReceiverIdentifier id;
    // Taken before any input. The test relies only on the value being different after a change,
    // not on how far it moves.
    const unsigned start = id.Generation();
    std::vector<std::uint8_t> stream;
    const std::string text = "$GPGGA,1*00\r\n";
    stream.insert(stream.end(), text.begin(), text.end());
    const auto frame = MonVer("ROM CORE 3.01 (107888)", "00080000", {"PROTVER=18.00", "", "MOD=NEO-M8N"});
    stream.insert(stream.end(), frame.begin(), frame.end());
    // Fed one byte at a time: frames cross reads.
    for (std::uint8_t b : stream) {
        // The span points at the loop's own copy of the byte, so it holds good only during the
        // call; a frame can be found only if the identifier keeps its own state between calls.
        id.OnBytes(std::span(&b, 1));
    }
    EXPECT_EQ(id.Detected(), ReceiverFamily::Ublox);
    // The empty second extension gives no entry, while the one after it is still read.
    EXPECT_EQ(id.Versions(), (std::vector<std::string>{"Software: ROM CORE 3.01 (107888)",
                                                        "Hardware: 00080000", "PROTVER=18.00",
                                                        "MOD=NEO-M8N"}));
    EXPECT_NE(id.Generation(), start);

    // Line feeds, control characters and bytes above ASCII in what the
    // receiver says of itself are shown as \xNN.
    CReceiverIdentifier hostile;
    // The line feed becomes \x0A, the escape character \x1B and the last byte \xE9; "[31m" is
    // printable and stays. Each backslash is doubled in the expected literal.
    const auto odd = MonVer("ROM\nCORE\x1b[31m\xe9", "0008", {});
    hostile.OnBytes(std::span(odd.data(), odd.size()));
    EXPECT_EQ(hostile.Versions(),
              (std::vector<std::string>{"Software: ROM\\x0ACORE\\x1B[31m\\xE9", "Hardware: 0008"}));

    const unsigned before = id.Generation();
    // Clearing counts as a change too, so whoever compares generations notices that the family is
    // gone.
    id.Clear();
    EXPECT_FALSE(id.Detected());
    EXPECT_TRUE(id.Versions().empty());
    EXPECT_NE(id.Generation(), before);

    // A frame with a broken checksum tells nothing.
    auto bad = frame;
    // Flips one bit of the last checksum byte and leaves the payload whole, so the checksum is the
    // only reason to refuse the frame. This works only after Clear(), as the family told before
    // would otherwise still be there.
    bad.back() ^= 1;
    id.OnBytes(bad);
    EXPECT_FALSE(id.Detected());
}

TEST(ReceiverIdentifier, SeesEachByteOnceThroughTheRingTakenInSteps) {
    // The pipeline takes a peeked piece line by line: each step shows the
    // identifier the bytes after the last, not the piece's start again.
    CByteRing ring;
    std::vector<std::uint8_t> stream;
    const std::string text = "$GPGGA,1*00\r\n";
    stream.insert(stream.end(), text.begin(), text.end());
    const auto frame = MonVer("ROM CORE 3.01 (107888)", "00080000", {"MOD=NEO-M8N"});
    stream.insert(stream.end(), frame.begin(), frame.end());
    ASSERT_TRUE(ring.Put(stream.data(), static_cast<int>(stream.size())));
    CReceiverIdentifier id;
    // Wraps the ring: bytes consumed through it are shown to `id` and leave `ring` as well.
    CIdentifyingRing identifying(ring, id);
    const std::uint8_t* data = nullptr;
    int n = identifying.Peek(data, ring.GetCount());
    // The whole stream has to come in one piece, since the loop below consumes it without peeking
    // again.
    ASSERT_EQ(n, static_cast<int>(stream.size()));
    while (n > 0) {
        // The stream is 13 bytes of text and a 78-byte frame, 91 in all, so it goes in 13 steps of
        // 7. The frame starts with the last byte of the second step and crosses all later ones;
        // bytes shown twice or left out inside it would spoil its checksum.
        const int step = std::min(n, 7);
        identifying.Consume(step);
        n -= step;
    }
    EXPECT_EQ(ring.GetCount(), 0);
    EXPECT_EQ(id.Detected(), ReceiverFamily::Ublox);
}

TEST(UbxScanner, FramesInAStream) {
    struct Case {
        const char* legend;
        std::vector<std::uint8_t> bytes;
        int frames;
    };
    const auto ack = UbxFrame(0x05, 0x01, std::vector<std::uint8_t>{0x06, 0x09});
    auto badAck = ack;
    // Byte 7 is the second payload byte, turned from 09 to 49. Sync, class, id and length stay
    // right, so the frame is read to its end before it fails.
    badAck[7] ^= 0x40;
    // The last two B5 stand right before the frame's own B5. After a B5 that is not followed by
    // 62, the scanner must take the next B5 as a possible start, or it misses the frame.
    std::vector<std::uint8_t> twoWithNoise = {0xB5, 'x', 0xB5, 0xB5};
    twoWithNoise.insert(twoWithNoise.end(), ack.begin(), ack.end());
    twoWithNoise.push_back('$');
    twoWithNoise.insert(twoWithNoise.end(), ack.begin(), ack.end());
    // A length beyond the limit is noise; the frame after it is still found.
    std::vector<std::uint8_t> hugeThenGood = {0xB5, 0x62, 0x01, 0x02, 0xFF, 0xFF};
    // FF FF is a length of 65535. If the scanner waited for that many bytes, it would swallow this
    // good frame as payload.
    hugeThenGood.insert(hugeThenGood.end(), ack.begin(), ack.end());
    const Case cases[] = {
        {"one frame", ack, 1},
        {"a bad checksum is dropped", badAck, 0},
        {"noise and sync bytes before, text between", twoWithNoise, 2},
        {"an impossible length", hugeThenGood, 1},
        {"an empty payload", UbxFrame(0x0A, 0x04, {}), 1},
        {"cut short", std::vector<std::uint8_t>(ack.begin(), ack.end() - 1), 0},
    };
    for (const Case& c : cases) {
        // A new scanner for each case, so that the unfinished frame of one cannot join the bytes
        // of the next.
        CUbxScanner scanner;
        int frames = 0;
        scanner.Feed(c.bytes, [&](const CUbxScanner::Frame& f) {
            ++frames;
            // Expects class 0A where the frame has it (5 + 5) and 05 otherwise, so a frame of a
            // class that was not fed fails.
            EXPECT_EQ(f.messageClass, 0x05 + (f.messageClass == 0x0A ? 5 : 0));
        });
        EXPECT_EQ(frames, c.frames) << c.legend;
    }
    CUbxScanner scanner;
    ASSERT_EQ(scanner.OnByte(0xB5), false);
    // Covers bytes 1 to 8 of the 10: none may report a frame, not even the first checksum byte.
    // Only the last byte completes it, and Last() is read after that.
    for (std::size_t i = 1; i + 1 < ack.size(); ++i) {
        ASSERT_FALSE(scanner.OnByte(ack[i]));
    }
    ASSERT_TRUE(scanner.OnByte(ack.back()));
    EXPECT_EQ(scanner.Last().id, 0x01);
    EXPECT_EQ(scanner.Last().payload, (std::vector<std::uint8_t>{0x06, 0x09}));
}

TEST(SpeedSearch, TriesTheSpeedsInOrderAndStaysAtTheFoundOne) {
    CSpeedSearch search;
    EXPECT_FALSE(search.Searching());
    std::vector<int> tried = {search.Start()};
    // One call more than there are other speeds: with the 9 speeds, Start() gives the first, eight
    // calls of Next() the rest, and the ninth wraps round to 9600.
    for (std::size_t i = 1; i < CSpeedSearch::kCount + 1; ++i) {
        tried.push_back(search.Next());
    }
    EXPECT_EQ(tried, (std::vector<int>{9600, 38400, 115200, 4800, 19200, 57600, 230400, 460800,
                                       921600, 9600}));
    EXPECT_TRUE(search.Searching());
    // Moves from 9600 to 38400, so the speed kept below is seen to be the current one and not just
    // the first of the list.
    search.Next();
    search.OnValidSentence();
    EXPECT_FALSE(search.Searching());
    EXPECT_EQ(search.Current(), 38400);
    // A new search begins at the head of the list again, not at the speed found before.
    EXPECT_EQ(search.Start(), 9600);
    EXPECT_TRUE(search.Searching());
}

// A whole round without valid sentences is known, and forgotten at the next Start.
TEST(SpeedSearch, KnowsWhenEverySpeedWasTriedInVain) {
    CSpeedSearch search;
    search.Start();
    // Eight calls go through the speeds after the first. The round is not done even at the last,
    // 921600, because that speed has only just been set; it is done when Next() leaves it and
    // returns to 9600.
    for (std::size_t i = 1; i < CSpeedSearch::kCount; ++i) {
        search.Next();
        EXPECT_FALSE(search.RoundDone()) << search.Current();
    }
    EXPECT_EQ(search.Next(), 9600);
    EXPECT_TRUE(search.RoundDone());
    search.Next();
    EXPECT_TRUE(search.RoundDone()) << "the search goes on, the round stays done";
    search.Start();
    EXPECT_FALSE(search.RoundDone());
}

}  // namespace
