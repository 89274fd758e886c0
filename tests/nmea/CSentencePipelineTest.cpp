#include "nmea/CSentencePipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/SentenceDecoders.h"
#include "serial/CByteRing.h"
#include "tests/nmea/RecordingSink.h"
#include "tests/nmea/XorShift.h"

namespace {

// The exclusive or of the characters after the first.
unsigned Sum(const std::string& body) {
    unsigned x = 0;
    for (std::size_t i = 1; i < body.size(); ++i) {
        x ^= static_cast<unsigned char>(body[i]);
    }
    return x;
}

// Appends the checksum and CR LF to a sentence given without them.
std::string Sentence(const std::string& body) {
    char sum[8];
    std::snprintf(sum, sizeof sum, "*%02X\r\n", Sum(body));
    return body + sum;
}

const std::string kGsa = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n";
const std::string kRmcFix =
    Sentence("$GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,");
const std::string kRmcNoFix = Sentence("$GPRMC,161229.487,V,,,,,,,120598,,");
const std::string kGsv1 =
    Sentence("$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,");

class PipelineTest : public ::testing::Test {
protected:
    RecordingSink sink;
    CSentencePipeline pipeline{sink};
    CByteRing ring;

    // Stores bytes in the ring in chunks and notifies after each, as the
    // reader thread would.
    void Receive(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += 1024) {
            const std::string chunk = bytes.substr(at, 1024);
            ASSERT_TRUE(ring.Put(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                 static_cast<int>(chunk.size())));
            pipeline.OnGpsData(ring);
        }
    }
};

const std::string kSum5 = "$GPTXT,01,01,02,AAH";
const std::string kSum0 = "$GPTXT,01,01,02,AAM";

TEST(VerifyChecksumTest, Cases) {
    ASSERT_EQ(Sum(kSum5), 0x05u);
    ASSERT_EQ(Sum(kSum0), 0u);
    ASSERT_EQ(Sum("$GP\rA"), 0x5Bu);
    struct Case {
        const char* name;
        std::string line;
        bool ok;
    } cases[] = {
        {"reference GSA with CR LF", kGsa, true},
        {"reference GSA with LF only", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\n", true},
        {"wrong digits", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*3A\r\n", false},
        {"three checksum characters", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*390\r\n",
         false},
        {"blank after the checksum", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39 \r\n", false},
        {"no star", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1\r\n", false},
        {"star first", "*00\r\n", false},
        {"one checksum digit", "$GPGSV,1,1,00*7\r\n", false},
        {"real receiver, LF only",
         "$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7D\n", true},
        {"no line ending at all", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39", true},
        {"empty", "", false},
        // The line ending is counted from the first CR anywhere in the line,
        // not from the last two characters.
        {"CR inside the line, LF only", "$GP\rA*5B\n", false},
        {"stray CR mid-line, LF only", "$GPGSA,A,3,04,05,\r,09,12,,,24,,,,,2.5,1.3,2.1*34\n",
         false},
        {"stray CR mid-line, CR LF", "$GPGSA,A,3,04,05,\r,09,12,,,24,,,,,2.5,1.3,2.1*34\r\n",
         true},
        // Any run of carriage returns right before the line feed is the
        // line ending; a line feed and then a carriage return too.
        {"CR CR LF", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\r\n", true},
        {"three CRs and LF", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\r\r\n", true},
        {"CR CR without LF", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\r", true},
        {"LF CR", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\n\r", true},
        {"a blank between the CRs", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r \r\n",
         false},
        {"a digit between the CRs", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*3\r9\r\n",
         false},
        {"CR CR LF after one digit", "$GPGSV,1,1,00*7\r\r\n", false},
        {"stray CR mid-line, CR CR LF",
         "$GPGSA,A,3,04,05,\r,09,12,,,24,,,,,2.5,1.3,2.1*34\r\r\n", true},
        // The two characters read as "%02x" reads them: blanks first are
        // skipped, a sign is taken, a blank after a digit ends the number.
        // The sum of kSum5 is 0x05, that of kSum0 is 0.
        {"blank before one digit", kSum5 + "* 5\r\n", true},
        {"tab before one digit", kSum5 + "*\t5\r\n", true},
        {"plus before one digit", kSum5 + "*+5\r\n", true},
        {"minus before one digit: no sum is negative", kSum5 + "*-5\r\n", false},
        {"minus zero", kSum0 + "*-0\r\n", true},
        {"blank after one digit", kSum5 + "*5 \r\n", true},
        {"two blanks read nothing: expected 0", kSum0 + "*  \r\n", true},
        {"two blanks read nothing: not 5", kSum5 + "*  \r\n", false},
        {"a sign alone reads nothing", kSum0 + "*+ \r\n", true},
        {"no digit first reads nothing", kSum0 + "*G5\r\n", true},
        {"no digit first reads nothing: not 5", kSum5 + "*G5\r\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSentencePipeline::VerifyChecksum(U16(c.line)), c.ok) << c.name;
    }
}

TEST(VerifyChecksumTest, HexDigitsInEitherCase) {
    // A sentence whose sum is 0x3A.
    std::string body = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.2";
    ASSERT_EQ(Sentence(body), body + "*3A\r\n");
    EXPECT_TRUE(CSentencePipeline::VerifyChecksum(U16(body + "*3A\r\n")));
    EXPECT_TRUE(CSentencePipeline::VerifyChecksum(U16(body + "*3a\r\n")));
    EXPECT_FALSE(CSentencePipeline::VerifyChecksum(U16(body + "*39\r\n")));
}

TEST_F(PipelineTest, ASentenceSplitAcrossNotificationsIsOneLine) {
    for (std::size_t split = 1; split < kRmcFix.size(); split += 7) {
        RecordingSink s;
        CSentencePipeline p(s);
        for (const std::string& part : {kRmcFix.substr(0, split), kRmcFix.substr(split)}) {
            for (const char c : part) {
                ring.Put(static_cast<std::uint8_t>(c));
            }
            p.OnGpsData(ring);
        }
        ASSERT_EQ(s.lines.size(), 1u) << "split at " << split;
        EXPECT_EQ(s.lines[0], U16(kRmcFix));
        EXPECT_EQ(s.rmc.size(), 1u);
    }
}

TEST_F(PipelineTest, CarriageReturnsBeforeTheLineFeedEndTheLine) {
    // Every sentence of some cellular modules' receivers ends in CR CR LF.
    const std::string gsa = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\r\n";
    Receive(gsa + gsa.substr(0, 47) + "\r\r\r\n" + kRmcNoFix.substr(0, kRmcNoFix.size() - 2) +
            "\r\r\n");
    ASSERT_EQ(sink.lines.size(), 3u);
    ASSERT_EQ(sink.signalGsa.size(), 2u);
    EXPECT_EQ(sink.signalGsa[1].prn[7], 24);
    EXPECT_EQ(sink.ttff, 1);
    EXPECT_TRUE(pipeline.LastChecksumOk());
    // Anything else after the two checksum digits still fails.
    Receive("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r \r\n");
    EXPECT_FALSE(pipeline.LastChecksumOk());
    EXPECT_EQ(sink.signalGsa.size(), 2u);
}

TEST_F(PipelineTest, ACarriageReturnAfterTheLineFeedIsNotTheLines) {
    // Line feed and then carriage return: the CR belongs to the bytes before
    // the next "$", never to the line before it, wherever the 16-byte blocks
    // of the framing fall (one length of the time field for each place).
    std::string bytes;
    for (int pad = 0; pad < 16; ++pad) {
        const std::string rmc =
            Sentence("$GPRMC,161229." + std::string(static_cast<std::size_t>(pad) + 1, '4') +
                     ",V,,,,,,,120598,,");
        bytes += rmc.substr(0, rmc.size() - 2) + "\n\r";
    }
    Receive(bytes);
    ASSERT_EQ(sink.lines.size(), 16u);
    EXPECT_EQ(sink.ttff, 16);
    for (std::size_t i = 0; i < sink.lines.size(); ++i) {
        EXPECT_EQ(sink.lines[i].substr(0, 7), u"$GPRMC,") << i;
        EXPECT_EQ(sink.lines[i].back(), u'\n') << i;
    }
    // One by one as well.
    RecordingSink single;
    CSentencePipeline byBytes(single);
    for (const char c : bytes) {
        byBytes.OnByte(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(single.ttff, 16);
}

TEST_F(PipelineTest, GarbageAroundSentencesIsDiscardedOrShownRaw) {
    Receive("xx\x01garbage" + kGsa + "junk between" + kRmcNoFix + "tail without dollar\n");
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], U16(kGsa));
    EXPECT_EQ(sink.lines[1], U16(kRmcNoFix));
    EXPECT_EQ(sink.lines[2], U16("tail without dollar\n"));
    EXPECT_EQ(sink.signalGsa.size(), 1u);
    EXPECT_EQ(sink.rmc.size(), 1u);
}

TEST_F(PipelineTest, ZeroBytesInsideASentenceAreSkipped) {
    std::string withNuls = kGsa;
    withNuls.insert(10, 1, '\0');
    withNuls.insert(3, 2, '\0');
    Receive(withNuls);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], U16(kGsa));
    ASSERT_EQ(sink.signalGsa.size(), 1u);
    EXPECT_EQ(sink.signalGsa[0].fixMode, 3);
}

TEST_F(PipelineTest, BytesAbove127BecomeTheCharacterOfTheSameValue) {
    Receive("$GP\xE9\xFF\x80\n");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], (std::u16string{u'$', u'G', u'P', 0xE9, 0xFF, 0x80, u'\n'}));
}

TEST_F(PipelineTest, EveryLineReachesAppendTextOnceAfterItsPageUpdates) {
    Receive(kGsa + kGsv1 + kRmcNoFix + "$GPGGA,1*00\r\n" + "$GPRMC,bad*01\r\n");
    const std::vector<std::string> expected = {
        "SignalUpdateGsa",    "SatelliteUpdateGsa", "AppendText",  // GSA
        "SignalUpdateGsv",    "SatelliteUpdateGsv", "AppendText",  // GSV 1
        "SatelliteUpdateRmc", "AdvanceTtff",        "AppendText",  // RMC
        "AppendText",                                              // GGA: raw only
        "AppendText",                                              // RMC, bad checksum
    };
    EXPECT_EQ(sink.calls, expected);
}

TEST_F(PipelineTest, GsvMessagesOneToThreeLandInTheirSlots) {
    const std::string gsv2 =
        Sentence("$GPGSV,4,2,14,08,10,100,20,09,20,200,30,10,30,300,40,11,40,010,");
    const std::string gsv3 =
        Sentence("$GPGSV,4,3,14,12,50,020,21,13,60,030,22,14,70,040,23,15,80,050,24");
    const std::string gsv4 = Sentence("$GPGSV,4,4,14,16,05,060,25,17,06,070,26");
    Receive(kGsv1 + gsv2 + gsv3 + gsv4);
    EXPECT_EQ(pipeline.Gsv(1).sat[0].prn, 1);
    EXPECT_EQ(pipeline.Gsv(2).sat[0].prn, 8);
    EXPECT_EQ(pipeline.Gsv(2).sat[3], (GsvSatellite{11, 40, 10, 0}));
    EXPECT_EQ(pipeline.Gsv(3).messageNumber, 3);
    // The fourth message is only shown.
    EXPECT_EQ(sink.signalGsv.size(), 3u);
    EXPECT_EQ(sink.satelliteGsv.size(), 3u);
    EXPECT_EQ(sink.lines.size(), 4u);
}

TEST_F(PipelineTest, TtffCountsValidRmcUpToTheFirstFix) {
    // Each counts and none is a fix: status V, and status A with a zero or
    // empty latitude or longitude.
    const struct {
        const char* name;
        std::string rmc;
    } noFix[] = {
        {"status V", kRmcNoFix},
        {"latitude 0",
         Sentence("$GPRMC,161230.000,A,0000.0000,N,12158.3416,W,0.13,309.62,120598,,")},
        {"longitude 0",
         Sentence("$GPRMC,161231.000,A,3723.2475,N,00000.0000,W,0.13,309.62,120598,,")},
        {"latitude empty", Sentence("$GPRMC,161232.000,A,,N,12158.3416,W,0.13,309.62,120598,,")},
        {"longitude empty", Sentence("$GPRMC,161233.000,A,3723.2475,N,,W,0.13,309.62,120598,,")},
    };
    int count = 0;
    for (const auto& c : noFix) {
        Receive(c.rmc);
        EXPECT_EQ(sink.ttff, ++count) << c.name;
        EXPECT_FALSE(pipeline.IsFixed()) << c.name;
    }
    // A bad checksum advances nothing.
    std::string badSum = kRmcFix;
    badSum[badSum.size() - 3] ^= 1;
    Receive(badSum);
    EXPECT_EQ(sink.ttff, count);
    Receive(kRmcFix);
    EXPECT_EQ(sink.ttff, count + 1);
    EXPECT_TRUE(pipeline.IsFixed());
    Receive(kRmcFix + kRmcNoFix);
    EXPECT_EQ(sink.ttff, count + 1);
    pipeline.ClearFixed();
    Receive(kRmcFix);
    EXPECT_EQ(sink.ttff, count + 2);
}

TEST_F(PipelineTest, TypesAreSearchedInTheirOrderAnywhereInTheLine) {
    // HandleSentence may be given any line: the first text of the table that
    // occurs anywhere decides, here $GPGGA (row 1) over $GPRMC.
    pipeline.HandleSentence(U16(kRmcFix.substr(0, kRmcFix.size() - 2) + "$GPGGA\r\n"));
    EXPECT_TRUE(sink.rmc.empty());
    ASSERT_EQ(sink.lines.size(), 1u);
    // A text later in the line still counts.
    pipeline.HandleSentence(U16(Sentence("x" + kGsa.substr(0, kGsa.size() - 5))));
    EXPECT_EQ(sink.signalGsa.size(), 1u);
}

TEST_F(PipelineTest, OverlongLineIsHandedOnAtTheCapAndDecodesNothing) {
    const std::string noise(CSentencePipeline::kMaxLineLength * 2 + 100, 'A');
    Receive("$GPRMC" + noise + kGsa);
    // Two full lines are handed on; the 106 characters left over are emptied
    // by the next "$" like any garbage before a sentence.
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0].size(), CSentencePipeline::kMaxLineLength);
    EXPECT_EQ(sink.lines[0].substr(0, 6), u"$GPRMC");
    EXPECT_EQ(sink.lines[1].size(), CSentencePipeline::kMaxLineLength);
    EXPECT_EQ(sink.lines[2], U16(kGsa));
    EXPECT_TRUE(sink.rmc.empty());
    EXPECT_EQ(sink.signalGsa.size(), 1u);
}

TEST_F(PipelineTest, MegabytesWithoutLineFeedKeepTheLineBounded) {
    const std::string chunk(8000, 'x');
    for (int i = 0; i < 200; ++i) {  // 1.6 MB
        Receive(chunk);
        ASSERT_LT(pipeline.Line().size(), CSentencePipeline::kMaxLineLength);
    }
    EXPECT_EQ(sink.lines.size(), 200u * 8000u / CSentencePipeline::kMaxLineLength);
}

TEST_F(PipelineTest, OnlyGetCountBytesAtEntryAreTaken) {
    // The reader stores an RMC while the handler runs (here while the box for
    // the first line is open, without a nested call): it waits for the next
    // notification, and the GSA stored before the call is still taken.
    const std::string bad = Sentence("$GPGSA,A,3,1,2,3,4,5,6,7,8,9,10,11,12,1.0,1.0,1.0,,,");
    const std::string stored = bad + kGsa;
    ASSERT_TRUE(ring.Put(reinterpret_cast<const std::uint8_t*>(stored.data()),
                         static_cast<int>(stored.size())));
    sink.onMessage = [&](const std::u16string&) {
        ASSERT_TRUE(ring.Put(reinterpret_cast<const std::uint8_t*>(kRmcNoFix.data()),
                             static_cast<int>(kRmcNoFix.size())));
    };
    pipeline.OnGpsData(ring);
    EXPECT_EQ(ring.GetCount(), static_cast<int>(kRmcNoFix.size()));
    EXPECT_EQ(sink.lines, (std::vector<std::u16string>{U16(bad), U16(kGsa)}));
    EXPECT_TRUE(sink.rmc.empty());

    sink.onMessage = nullptr;
    pipeline.OnGpsData(ring);
    EXPECT_EQ(ring.GetCount(), 0);
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[2], U16(kRmcNoFix));
}

TEST_F(PipelineTest, TooManyFieldsShowsOneMessageAndPassesTheZeroRecord) {
    const std::string bad = Sentence("$GPGSA,A,3,1,2,3,4,5,6,7,8,9,10,11,12,1.0,1.0,1.0,,,");
    Receive(kGsa + bad);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], u"[Error] : " + U16(bad));
    ASSERT_EQ(sink.signalGsa.size(), 2u);
    EXPECT_EQ(sink.signalGsa[1], GsaInfo{});
    EXPECT_EQ(sink.satelliteGsa[1], GsaInfo{});
    EXPECT_EQ(sink.lines.back(), U16(bad));
}

TEST_F(PipelineTest, AStreamOfBadSentencesNestsNoSecondBox) {
    // While the box is open the event loop runs and new data is handled
    // inside it; those decoder errors show no further box, but their records
    // are still zeroed and passed on.
    const std::string bad = Sentence("$GPGSV,1,1,20,,,,,,,,,,,,,,,,,,,,,,");
    int depth = 0;
    int deepest = 0;
    sink.onMessage = [&](const std::u16string&) {
        ++depth;
        deepest = std::max(deepest, depth);
        for (int i = 0; i < 3; ++i) {
            Receive(bad);
        }
        --depth;
    };
    Receive(bad);
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(sink.signalGsv.size(), 4u);
    for (const GsvInfo& g : sink.signalGsv) {
        EXPECT_EQ(g, GsvInfo{});
    }
    // After the box has closed, the next bad sentence shows one again.
    sink.onMessage = nullptr;
    Receive(bad);
    EXPECT_EQ(sink.messages.size(), 2u);
}

TEST_F(PipelineTest, ANestedCallTakesTheRingInOrder) {
    const std::string bad = Sentence("$GPGSA,A,3,1,2,3,4,5,6,7,8,9,10,11,12,1.0,1.0,1.0,,,");
    // The outer call takes bad + RMC; while the box for bad is open a GSA
    // arrives and a nested call runs: it takes the RMC still in the ring and
    // then the GSA, in order. The outer call then finds the ring empty.
    bool nested = false;
    sink.onMessage = [&](const std::u16string&) {
        if (!nested) {
            nested = true;
            Receive(kGsa);
        }
    };
    Receive(bad + kRmcNoFix);
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], U16(kRmcNoFix));
    EXPECT_EQ(sink.lines[1], U16(kGsa));
    EXPECT_EQ(sink.lines[2], U16(bad));
    EXPECT_EQ(ring.GetCount(), 0);
}

TEST_F(PipelineTest, APartialLineOfANestedCallIsLost) {
    const std::string bad = Sentence("$GPGSA,A,3,1,2,3,4,5,6,7,8,9,10,11,12,1.0,1.0,1.0,,,");
    bool nested = false;
    sink.onMessage = [&](const std::u16string&) {
        if (!nested) {
            nested = true;
            Receive(kGsa.substr(0, 20));
        }
    };
    Receive(bad);
    Receive(kGsa.substr(20));
    // The half GSA the nested call collected was emptied with the bad line;
    // its tail arrives as a line of its own, shown raw.
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0], U16(bad));
    EXPECT_EQ(sink.lines[1], U16(kGsa.substr(20)));
    EXPECT_EQ(sink.signalGsa.size(), 1u);  // only the bad line's zero record
}

TEST_F(PipelineTest, ALineReadInTheRingStaysAsReceivedWhileItsBoxRefillsTheRing) {
    // The bad line is read where it stands in the ring. While its box is
    // open the ring is filled, drained and filled again, so the storage the
    // line stood in is written over: the line handed on after the box, and
    // the lines before it, are still as received, each once.
    const std::string bad = Sentence("$GPGSA,A,3,1,2,3,4,5,6,7,8,9,10,11,12,1.0,1.0,1.0,,,");
    std::string filler;
    while (filler.size() + kRmcNoFix.size() + bad.size() < CByteRing::kCapacity - 1) {
        filler += kRmcNoFix;
    }
    const std::size_t fillerLines = filler.size() / kRmcNoFix.size();
    bool nested = false;
    sink.onMessage = [&](const std::u16string&) {
        if (nested) {
            return;
        }
        nested = true;
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(ring.Put(reinterpret_cast<const std::uint8_t*>(filler.data()),
                                 static_cast<int>(filler.size())));
            pipeline.OnGpsData(ring);
        }
    };
    ASSERT_TRUE(ring.Put(reinterpret_cast<const std::uint8_t*>(bad.data()),
                         static_cast<int>(bad.size())));
    pipeline.OnGpsData(ring);
    ASSERT_EQ(sink.lines.size(), 2 * fillerLines + 1);
    for (std::size_t i = 0; i < 2 * fillerLines; ++i) {
        ASSERT_EQ(sink.lines[i], U16(kRmcNoFix)) << i;
    }
    EXPECT_EQ(sink.lines.back(), U16(bad));
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(ring.GetCount(), 0);
}

TEST_F(PipelineTest, ANestedCallFindingALineAtItsLimitHandsItOnBeforeTakingAByte) {
    // A line that reaches the limit ends there; it has too many fields, so
    // its message box lets a nested call run while it is handed on. That
    // call finds the line full: it hands it on as it stands (never longer
    // than the limit) and goes on with the bytes that follow.
    std::string body = "$GPGSA";
    body.resize(CSentencePipeline::kMaxLineLength - 3, ',');
    char sum[4];
    std::snprintf(sum, sizeof sum, "*%02X", Sum(body));
    const std::string full = body + sum;
    ASSERT_EQ(full.size(), CSentencePipeline::kMaxLineLength);
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "OnByte" : "OnGpsData");
        sink = RecordingSink{};
        bool nested = false;
        sink.onMessage = [&](const std::u16string&) {
            if (nested) {
                return;
            }
            nested = true;
            const std::string more = "X" + kGsa;
            if (byteByByte) {
                for (const char c : more) {
                    pipeline.OnByte(static_cast<std::uint8_t>(c));
                }
            } else {
                Receive(more);
            }
        };
        Receive(full);
        ASSERT_EQ(sink.lines.size(), 3u);
        EXPECT_EQ(sink.lines[0], U16(full));
        EXPECT_EQ(sink.lines[1], U16(kGsa));
        EXPECT_EQ(sink.lines[2], U16(full));
        EXPECT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(pipeline.Line(), u"");
    }
}

}  // namespace

namespace {

// The framing byte by byte, as plainly as it can be said: the lines any byte
// stream must give, whatever the chunks it arrives in.
std::vector<std::u16string> ReferenceLines(const std::string& bytes) {
    std::vector<std::u16string> lines;
    std::u16string line;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0) {
            continue;
        }
        if (b == '$') {
            line.clear();
        }
        line.push_back(b);
        if (b == '\n' || line.size() >= CSentencePipeline::kMaxLineLength) {
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

// Where a chunk of the stream ends: after a random count of bytes, or right
// at or right after the next "$", CR, LF or "*", the bytes where the framing
// decides something.
std::size_t ChunkEnd(const std::string& bytes, std::size_t at, XorShift& next) {
    const std::size_t left = bytes.size() - at;
    const auto r = next() % 10;
    if (r < 4) {
        return at + std::min<std::size_t>(1 + next() % 3000, left);
    }
    static const char kMarks[] = {'$', '\r', '\n', '*'};
    const std::size_t mark = bytes.find(kMarks[next() % 4], at + 1 + next() % 64);
    // The mark last in this chunk, or first in the next; never more than the
    // reader stores at once.
    const std::size_t end = mark == std::string::npos ? bytes.size() : mark + (r < 7 ? 1 : 0);
    return std::min(end, at + 3000);
}

TEST(FramingTest, RandomStreamsInRandomChunksGiveTheReferenceLines) {
    XorShift next{0x9E3779B97F4A7C15ull};
    const char alphabet[] = {'$', '\n', '\r', '\0', '*', ',', 'G', 'P', '5', '\xE9'};
    const std::string pieces[] = {kGsa, kRmcFix, kGsv1, "$GPGGA,1*", "\r\n", "$$", "*39"};
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const int size = static_cast<int>(next() % 20000);
        // Every fourth round has long stretches without a line feed or a "$",
        // which reach the line limit.
        const bool plain = round % 4 == 0;
        while (static_cast<int>(bytes.size()) < size) {
            const auto r = next() % 100;
            if (plain && r < 3) {
                bytes.append(static_cast<std::size_t>(next() % 5000), 'x');
            } else if (r < 30) {
                const std::string& piece = pieces[next() % std::size(pieces)];
                bytes += piece.substr(0, 1 + next() % piece.size());  // often cut short
            } else if (r < 40) {
                bytes.append(static_cast<std::size_t>(next() % 40), 'x');
            } else {
                const std::size_t from = plain ? 6 : 0;
                bytes += alphabet[from + next() % (sizeof alphabet - from)];
            }
        }
        RecordingSink sink;
        CSentencePipeline pipeline(sink);
        CByteRing ring;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t end = ChunkEnd(bytes, at, next);
            ASSERT_TRUE(ring.Put(reinterpret_cast<const std::uint8_t*>(bytes.data() + at),
                                 static_cast<int>(end - at)));
            pipeline.OnGpsData(ring);
            at = end;
        }
        ASSERT_EQ(sink.lines, ReferenceLines(bytes)) << "round " << round;
    }
}

}  // namespace

namespace {

// Records, with each line, whether the pipeline found its checksum good.
class VerdictSink : public RecordingSink {
public:
    const CSentencePipeline* pipeline = nullptr;
    std::vector<bool> verdicts;
    void AppendText(const std::u16string& line) override {
        RecordingSink::AppendText(line);
        verdicts.push_back(pipeline->LastChecksumOk());
    }
};

// A sentence with its checksum in the case asked for, and the ending given.
std::string Ended(const std::string& body, const char* ending, bool lower = false) {
    char sum[8];
    std::snprintf(sum, sizeof sum, lower ? "*%02x" : "*%02X", Sum(body));
    return body + sum + ending;
}

TEST(FramingTest, EveryLineInRandomChunksHasTheChecksumVerdictOfTheLineAlone) {
    // Lines whose checksum holds or nearly holds, with each ending the rule
    // tells apart, cut and joined at random and fed in random chunks: the
    // verdict the pipeline hands on with each line is that of the line on
    // its own, wherever it stood among the chunks.
    const std::string body = "$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,";
    const std::string pieces[] = {
        Ended(body, "\r\n"),
        Ended(body, "\n"),
        Ended(body, "\r\r\n"),
        Ended(body, "\r\r\r\n"),
        Ended(body, "\r\n", true),
        Ended("$GPGSA,A,3,04,\r05,,09", "\n"),    // a carriage return inside
        Ended("$GPGSA,A,3,04,\r05,,09", "\r\n"),
        Ended("$GPRMC,1*2", "\r\n"),               // a second "*"
        Ended("$GPZDA,\xB5\x62,1", "\r\n"),        // UBX's start inside a line
        Ended("$GPZDA,\xE9", "\r\n"),
        Ended(body, "x\r\n"),                      // a character too many
        Ended(body, ""),                           // no line feed yet
        "$GPGGA*\r\n", "$GPGGA*0\r\n", "$*00\r\n", "$GPTXT,01,01,02,AAM* 0\r\n",
        "$GPTXT,01,01,02,AAH*+5\r\n", "$\n", "\r\n", "*", "$", std::string(1, '\0'),
        std::string(4000, 'x') + "*00\r\n",      // near the length limit
    };
    XorShift next{0xC0FFEE1234567ull};
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const std::size_t size = next() % 12000;
        while (bytes.size() < size) {
            const std::string& piece = pieces[next() % std::size(pieces)];
            // Most pieces whole, some cut short.
            bytes += next() % 4 == 0 ? piece.substr(0, 1 + next() % piece.size()) : piece;
        }
        VerdictSink sink;
        CSentencePipeline pipeline(sink);
        sink.pipeline = &pipeline;
        CByteRing ring;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t end = ChunkEnd(bytes, at, next);
            ASSERT_TRUE(ring.Put(reinterpret_cast<const std::uint8_t*>(bytes.data() + at),
                                 static_cast<int>(end - at)));
            pipeline.OnGpsData(ring);
            at = end;
        }
        ASSERT_EQ(sink.lines, ReferenceLines(bytes)) << "round " << round;
        for (std::size_t i = 0; i < sink.lines.size(); ++i) {
            ASSERT_EQ(sink.verdicts[i], CSentencePipeline::VerifyChecksum(sink.lines[i]))
                << "round " << round << ", line " << i;
        }
    }
}

}  // namespace

TEST_F(PipelineTest, ARepeatedLineGivesTheRecordsOfItsOwnDecoding) {
    // Lines that come again, between others and beside lines of the same
    // length that differ in one character: each line's records are those
    // its own decoding gives, and a refused line shows its message each time.
    const std::string gsv1 = kGsv1;
    const std::string gsv1Snr = Sentence("$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,29,07,11,050,");
    const std::string gsv2 = Sentence("$GPGSV,3,2,12,08,05,060,18,09,17,259,43,10,56,287,28,11,11,050,");
    const std::string gsa = kGsa;
    const std::string gsaOther = Sentence("$GPGSA,A,3,04,05,,09,12,,,25,,,,,2.5,1.3,2.1");
    const std::string gnGps = Sentence("$GNGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1,1");
    const std::string gnGlonass = Sentence("$GNGSA,A,3,65,66,,,,,,,,,,,2.5,1.3,2.1,2");
    const std::string refused = Sentence("$GPGSA,A,3,1,2,3,4,5,6,7,8,9,10,11,12,1.0,1.0,1.0,,,");
    const std::string stream[] = {gsv1,  gsv2,     gsv1,   gsv1Snr,   gsv1,      gsa,
                                  gsa,   gsaOther, gsa,    gnGps,     gnGlonass, gnGps,
                                  gnGps, refused,  gsa,    refused,   gsv1Snr,   gsv1Snr};
    std::vector<GsvInfo> gsvWanted;
    std::vector<GsaInfo> gsaWanted;
    int messagesWanted = 0;
    for (const std::string& line : stream) {
        Receive(line);
        const std::u16string text = U16(line);
        if (line.compare(3, 3, "GSV") == 0) {
            GsvInfo gsv;
            ParseGsv(text, gsv, nullptr);
            gsvWanted.push_back(gsv);
        } else if (line != gnGlonass) {
            GsaInfo gsa;
            ParseGsa(text, gsa, nullptr);
            gsaWanted.push_back(gsa);
            messagesWanted += line == refused ? 1 : 0;
        }
    }
    EXPECT_EQ(sink.signalGsv, gsvWanted);
    EXPECT_EQ(sink.satelliteGsv, gsvWanted);
    EXPECT_EQ(sink.signalGsa, gsaWanted);
    EXPECT_EQ(sink.satelliteGsa, gsaWanted);
    EXPECT_EQ(static_cast<int>(sink.messages.size()), messagesWanted);
    EXPECT_EQ(sink.lines.size(), std::size(stream));
}
