// The sentence pipeline with the talkers and fields of multi-constellation
// receivers: what reaches the GPS pages, the TTFF and the sky.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "nmea/SentenceDecoders.h"
#include "tests/nmea/RecordingSink.h"

namespace {

// The body must start with its '$' and hold no '*' or line end, because the checksum covers
// whatever follows the first character and the tail is added here.
std::string Sentence(const std::string& body) {
    unsigned x = 0;
    for (std::size_t i = 1; i < body.size(); ++i) {
        // Where plain char is signed, a byte above 0x7F would otherwise widen to a negative number
        // and set the high bits of the sum.
        x ^= static_cast<unsigned char>(body[i]);
    }
    // XOR of bytes stays within 0xFF, so the tail is '*', two digits, CR, LF and the terminating
    // zero: six bytes of the eight.
    char sum[8];
    std::snprintf(sum, sizeof sum, "*%02X\r\n", x);
    return body + sum;
}

// RecordingSink does not override UpdateSky, so a test on the sky needs this sink. The call goes
// into the same list as the others, which lets a test compare where it falls among them.
class SkySink : public RecordingSink {
public:
    std::vector<GnssSky> skies;
    void UpdateSky(const GnssSky& sky) override {
        calls.push_back("UpdateSky");
        skies.push_back(sky);
    }
};

using Strings = std::vector<std::string>;

class GnssPipelineTest : public ::testing::Test {
protected:
    // Must be declared before pipeline: members are constructed in this order, and pipeline is
    // handed a reference to sink.
    SkySink sink;
    CSentencePipeline pipeline{sink};
    // Milliseconds, moved on by the test itself, so that the ageing of satellites does not depend
    // on how long the test runs.
    std::int64_t now = 0;

    GnssPipelineTest() {
        // The lambda captures this rather than the value, so a later change of now is what the
        // pipeline reads at its next look at the clock.
        pipeline.SetSkyClock([this] { return now; });
    }

    void Receive(const std::string& bytes) {
        for (const char c : bytes) {
            pipeline.OnByte(static_cast<std::uint8_t>(c));
        }
    }
    // The calls the last of the lines caused.
    Strings CallsOfLast(const Strings& bodies) {
        // Emptying the list before each line leaves the last line's calls, while the pipeline
        // keeps what the earlier lines taught it. Just calls is emptied: skies, messages and the
        // counters go on growing over the whole test.
        for (const std::string& body : bodies) {
            sink.calls.clear();
            Receive(Sentence(body));
        }
        return sink.calls;
    }
};

// Uses satellites 4, 5, 9, 12 and 24 in fix mode 3. It has no system ID, so it belongs to GPS by
// its talker.
const std::string kGpsGsa = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1";

// The cases show two delays in the sky. A GSV changes it when its group is complete: message 1 of
// 2 gives AppendText alone, message 1 of 1 gives UpdateSky as well. A GSA by itself gives no
// UpdateSky, because more GSA lines of the run may follow; the used set is handed on by the
// sentence that ends the run, as $GPGGA does in the last case.
TEST_F(GnssPipelineTest, WhatEachTalkerHandsToThePages) {
    struct Case {
        const char* name;
        Strings lines;
        Strings calls;  // of the last line
    } cases[] = {
        {"$GNRMC: Satellite page and TTFF",
         {"$GNRMC,223745.00,A,3806.62964,N,12237.61382,W,0.040,,110720,,,D,V"},
         {"SatelliteUpdateRmc", "AdvanceTtff", "AppendText"}},
        {"$GLRMC as well", {"$GLRMC,223745.00,V,,,,,,,110720,,,N,V"},
         {"SatelliteUpdateRmc", "AdvanceTtff", "AppendText"}},
        {"$GLGSV: the sky only", {"$GLGSV,1,1,01,65,10,100,30,1"}, {"UpdateSky", "AppendText"}},
        {"$GAGSV with 21 fields: the sky only",
         {"$GAGSV,2,1,07,36,76,149,45,09,47,142,50,04,40,062,35,11,26,120,44,7"},
         {"AppendText"}},  // the group is not complete yet
        {"$GPGSV of the L1 C/A signal with 21 fields: both pages",
         {"$GPGSV,1,1,04,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1"},
         {"SignalUpdateGsv", "SatelliteUpdateGsv", "UpdateSky", "AppendText"}},
        {"$GPGSV of L5: the sky only", {"$GPGSV,1,1,01,05,06,110,25,8"},
         {"UpdateSky", "AppendText"}},
        {"$GPGSV message 4 of a long group: the sky only",
         {"$GPGSV,4,1,13,01,,,,02,,,,03,,,,04,,,", "$GPGSV,4,2,13,05,,,,06,,,,07,,,,08,,,",
          "$GPGSV,4,3,13,09,,,,10,,,,11,,,,12,,,", "$GPGSV,4,4,13,13,,,"},
         {"UpdateSky", "AppendText"}},
        {"$GNGSA of GPS by its system ID: both pages",
         {"$GNGSA,A,3,29,20,18,16,51,13,44,26,,,,,0.99,0.54,0.83,1"},
         {"SignalUpdateGsa", "SatelliteUpdateGsa", "AppendText"}},
        {"$GNGSA of GLONASS by its system ID: the sky only",
         {"$GNGSA,A,3,82,73,74,67,81,83,68,,,,,,0.99,0.54,0.83,2"}, {"AppendText"}},
        {"$GNGSA without a system ID, a GPS number first: both pages",
         {"$GNGSA,A,3,03,19,27,13,,,,,,,,,2.75,2.56,1.00"},
         {"SignalUpdateGsa", "SatelliteUpdateGsa", "AppendText"}},
        {"$GNGSA without a system ID, GLONASS numbers: the sky only",
         {"$GNGSA,A,3,88,87,,,,,,,,,,,2.75,2.56,1.00"}, {"AppendText"}},
        {"$GNGSA without any number: both pages", {"$GNGSA,A,1,,,,,,,,,,,,,,,"},
         {"SignalUpdateGsa", "SatelliteUpdateGsa", "AppendText"}},
        {"a fourth DOP in field 18 is no system ID",
         {"$GNGSA,A,3,25,32,,,,,,,,,,,5.1,1.3,4.9,3.3"},
         {"SignalUpdateGsa", "SatelliteUpdateGsa", "AppendText"}},
        {"$BDGSA: the sky only", {"$BDGSA,A,3,02,03,04,,,,,,,,,,2.1,1.1,1.8,1.2"},
         {"AppendText"}},
        {"Quectel's $PQGSV of BeiDou: the sky only",
         {"$PQGSV,1,1,01,02,20,116,30,0,4"}, {"UpdateSky", "AppendText"}},
        {"$PQGSV of GPS: the sky only", {"$PQGSV,1,1,01,02,20,116,30,0,1"},
         {"UpdateSky", "AppendText"}},
        {"$PQGSV without a system ID: raw only", {"$PQGSV,1,1,01,02,20,116,30,0"},
         {"AppendText"}},
        {"$PQRMC is no sentence decoded: raw only", {"$PQRMC,223745.00,V,,,,,,,110720,,,N,V"},
         {"AppendText"}},
        {"$GPGSV with an empty last field: both pages",
         {"$GPGSV,1,1,01,05,40,083,46,"},
         {"SignalUpdateGsv", "SatelliteUpdateGsv", "UpdateSky", "AppendText"}},
        {"$GPGGA ends a GSA run: the used set reaches the sky",
         {"$GPGSV,1,1,01,04,06,110,25", kGpsGsa, "$GPGGA,,,,,,0,00,,,M,,M,,"},
         {"UpdateSky", "AppendText"}},
    };
    for (const Case& c : cases) {
        // A pipeline of its own keeps the GSV groups, the used set and the counted RMC times of
        // one case out of the next. The sink is shared, which is harmless for calls because the
        // list is emptied before each line.
        CSentencePipeline fresh(sink);
        // The clock stands still, so no satellite can age out between the lines of a case.
        fresh.SetSkyClock([] { return std::int64_t{0}; });
        for (const std::string& body : c.lines) {
            sink.calls.clear();
            for (const char ch : Sentence(body)) {
                fresh.OnByte(static_cast<std::uint8_t>(ch));
            }
        }
        EXPECT_EQ(sink.calls, c.calls) << c.name;
    }
    // Messages are not cleared between the cases, so this one check covers all their lines: none
    // of them may be rejected with a box.
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(GnssPipelineTest, AnotherSystemsGsaLeavesTheGpsRecord) {
    Receive(Sentence(kGpsGsa));
    // A copy, not a reference, since the comparison below needs the record as it was before the
    // other systems' lines.
    const GsaInfo gps = pipeline.Gsa();
    Receive(Sentence("$GNGSA,A,3,82,73,74,67,81,83,68,,,,,,0.99,0.54,0.83,2"));
    Receive(Sentence("$GLGSA,A,3,82,73,,,,,,,,,,,0.99,0.54,0.83"));
    EXPECT_EQ(pipeline.Gsa(), gps);
    // The L5 group leaves the GPS slots to L1.
    Receive(Sentence("$GPGSV,1,1,01,05,06,110,19,1"));
    const GsvInfo l1 = pipeline.Gsv(1);
    Receive(Sentence("$GPGSV,1,1,01,05,06,110,25,8"));
    EXPECT_EQ(pipeline.Gsv(1), l1);
    // Pins the value as well, because the comparison above would also hold for two empty records.
    // The signal strength must be the 19 of signal 1, not the 25 that the line of signal 8
    // carried.
    EXPECT_EQ(l1.sat[0], (GsvSatellite{5, 6, 110, 19}));
}

TEST_F(GnssPipelineTest, TheSignalIdIsNoSatellite) {
    // The last message of a Quectel EG25-G's GPS group: two satellites and the
    // signal ID, which stands where a third satellite's number would.
    const std::string line = Sentence("$GPGSV,2,2,06,07,05,097,,13,80,264,,1");
    Receive(line);
    ASSERT_EQ(sink.signalGsv.size(), 1u);
    // After the header and the three counts come the blocks 07,05,097,(empty) and
    // 13,80,264,(empty), whose missing strengths read as 0. The single field left over is the
    // signal ID; taken for a block, it would show up as satellite 1 in the third entry.
    const GsvInfo expected{2, 2, 6, {{7, 5, 97, 0}, {13, 80, 264, 0}, {}, {}}};
    EXPECT_EQ(sink.signalGsv[0], expected);
    GsvInfo direct;
    // The decoder called directly must agree with what the pipeline handed to the page, so the
    // rule cannot live in one of the two paths alone.
    ParseGsv(U16(line), direct, nullptr);
    EXPECT_EQ(direct, expected);
    EXPECT_EQ(pipeline.GnssGsv().signalId, 1);
    // Counts the blocks in this message, not the 6 satellites in view that the group announces.
    EXPECT_EQ(pipeline.GnssGsv().count, 2);
}

// The limits differ by type. A full GSV has 1 + 3 + 4 * 4 + 1 = 21 fields, which is 20 commas, and
// passes; a GSA or RMC with 20 commas is rejected. Message 4 of a GPGSV group is not decoded for
// the pages, so its surplus field raises no box.
TEST_F(GnssPipelineTest, FieldLimitsByType) {
    struct Case {
        const char* name;
        std::string body;
        bool message;
    } cases[] = {
        {"GSV with 4 blocks and a signal ID (21 fields)",
         "$GLGSV,3,1,10,85,85,247,32,69,53,053,37,70,52,187,27,86,36,310,,1", false},
        {"GSV with one field more", "$GLGSV,3,1,10,85,85,247,32,69,53,053,37,70,52,187,27,86,36,310,,1,4",
         true},
        {"GPGSV with one field more", "$GPGSV,3,1,10,05,85,247,32,09,53,053,37,10,52,187,27,16,36,310,,1,4",
         true},
        {"GPGSV message 4 with one field more: not decoded for the pages, no box",
         "$GPGSV,4,4,13,05,85,247,32,09,53,053,37,10,52,187,27,16,36,310,,1,4", false},
        {"GSA with 4.11 system ID (19 fields)", "$GNGSA,A,3,04,05,09,11,36,,,,,,,,1.5,1.3,1.0,3", false},
        {"GNGSA with 20 commas", "$GNGSA,A,3,04,05,09,11,36,,,,,,,,1.5,1.3,1.0,3,,", true},
        {"RMC with 4.10 navigational status", "$GNRMC,120213.000,A,5957.0062,N,01100.6429,E,0.00,0.00,310722,,,D,V", false},
        {"GNRMC with 20 commas", "$GNRMC,120213.000,A,,,,,,,,,,,,,,,,,,", true},
    };
    // The cases share one pipeline on purpose or not, so a rejected line must not disturb the
    // decoding of the next one; the messages are emptied to count those of one line.
    for (const Case& c : cases) {
        sink.messages.clear();
        Receive(Sentence(c.body));
        EXPECT_EQ(sink.messages.size(), c.message ? 1u : 0u) << c.name;
        // EXPECT_EQ carries on after a failure, so the list has to be tested again before its
        // first element is read.
        if (c.message && !sink.messages.empty()) {
            // The box shows the line whole, with its checksum and its CR LF.
            EXPECT_EQ(sink.messages[0], u"[Error] : " + U16(Sentence(c.body))) << c.name;
        }
    }
}

// An RMC is left out of the count when the other talker has already counted its time. In the fix
// case gpV counts 1, gnV repeats its epoch, gpV2 counts 2, gnFix2 belongs to that epoch but sets
// the fix, and the last gpV2, which would count as a repeat by the same talker, no longer does
// after the fix.
TEST_F(GnssPipelineTest, TtffCountsAnEpochOnceWhateverItsTalkers) {
    const std::string gpV = "$GPRMC,120213.00,V,,,,,,,310722,,,N";
    const std::string gnV = "$GNRMC,120213.00,V,,,,,,,310722,,,N";
    const std::string gpV2 = "$GPRMC,120214.00,V,,,,,,,310722,,,N";
    const std::string gnV2 = "$GNRMC,120214.00,V,,,,,,,310722,,,N";
    const std::string gnFix2 = "$GNRMC,120214.00,A,5957.0062,N,01100.6429,E,0.0,0.0,310722,,,A";
    const std::string gpEmpty = "$GPRMC,,V,,,,,,,,,,N";
    const std::string gnEmpty = "$GNRMC,,V,,,,,,,,,,N";
    struct Case {
        const char* name;
        Strings lines;
        int count;
        bool fixed;
    } cases[] = {
        {"GP and GN of one epoch", {gpV, gnV, gpV2, gnV2}, 2, false},
        {"the same talker twice with one time counts twice", {gpV, gpV}, 2, false},
        {"GN first, then GP", {gnV, gpV, gnV2, gpV2}, 2, false},
        {"a new time from the other talker", {gpV, gnV2}, 2, false},
        {"empty times of two talkers: one epoch", {gpEmpty, gnEmpty, gpEmpty, gnEmpty}, 2, false},
        {"the fix from the second talker of the epoch", {gpV, gnV, gpV2, gnFix2, gpV2}, 2, true},
    };
    for (const Case& c : cases) {
        // A new sink as well as a new pipeline, because ttff is a running total.
        RecordingSink counting;
        CSentencePipeline fresh(counting);
        for (const std::string& body : c.lines) {
            for (const char ch : Sentence(body)) {
                fresh.OnByte(static_cast<std::uint8_t>(ch));
            }
        }
        EXPECT_EQ(counting.ttff, c.count) << c.name;
        EXPECT_EQ(fresh.IsFixed(), c.fixed) << c.name;
        // An RMC left out of the count must still be shown.
        EXPECT_EQ(counting.rmc.size(), c.lines.size()) << c.name << ": every RMC reaches the page";
    }

    // After a reset the other talker's RMC of the last counted epoch counts.
    Receive(Sentence(gpV));
    pipeline.ClearFixed();
    Receive(Sentence(gnV));
    // Without the reset this would stay 1, as the first pair of the first case shows.
    EXPECT_EQ(sink.ttff, 2);
}

TEST_F(GnssPipelineTest, TheSkyComesAfterTheTtffAndBeforeTheLine) {
    Receive(Sentence("$GPGSV,1,1,02,04,06,110,25,05,10,020,30"));
    Receive(Sentence(kGpsGsa));
    // The GSA run is still open here, and this RMC ends it. The sky therefore changes on the RMC's
    // own line, after the page and the TTFF have had theirs.
    EXPECT_EQ(CallsOfLast({"$GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,"}),
              (Strings{"SatelliteUpdateRmc", "AdvanceTtff", "UpdateSky", "AppendText"}));
    const GnssSky& sky = sink.skies.back();
    // The GSA also names 9, 12 and 24, which no GSV has shown; they must not become satellites of
    // the sky.
    ASSERT_EQ(sky.satellites.size(), 2u);
    EXPECT_TRUE(sky.satellites[0].used);
    EXPECT_EQ(sky.satellites[1].prn, 5);
    EXPECT_TRUE(sky.satellites[1].used);
    EXPECT_EQ(sky.fixMode, 3);
    // The fraction is cut to two digits, not rounded: .487 gives .48.
    EXPECT_EQ(pipeline.Sky().time, "161229.48");
    EXPECT_EQ(pipeline.GnssRmc().time, "161229.48");

    // The same group again changes nothing: no call.
    EXPECT_EQ(CallsOfLast({"$GPGSV,1,1,02,04,06,110,25,05,10,020,30"}),
              (Strings{"SignalUpdateGsv", "SatelliteUpdateGsv", "AppendText"}));
    // More than five seconds later an RMC finds the group gone.
    now += 5001;
    // No AdvanceTtff this time, because the earlier RMC with status A has already set the fix.
    EXPECT_EQ(CallsOfLast({"$GPRMC,161234.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,"}),
              (Strings{"SatelliteUpdateRmc", "UpdateSky", "AppendText"}));
    EXPECT_TRUE(sink.skies.back().satellites.empty());

    // A cleared sky is handed on with the next line.
    Receive(Sentence("$GPGSV,1,1,01,04,06,110,25"));
    pipeline.ClearSky();
    // The GGA brings no satellites and ends no GSA run, so the UpdateSky on its line is the change
    // that ClearSky left behind.
    EXPECT_EQ(CallsOfLast({"$GPGGA,,,,,,0,00,,,M,,M,,"}), (Strings{"UpdateSky", "AppendText"}));
    EXPECT_EQ(sink.skies.back(), GnssSky{});
}

TEST_F(GnssPipelineTest, NavigationalStatusAndTimeOfAnyTalker) {
    Receive(Sentence("$GNRMC,223745.00,A,3806.62964,N,12237.61382,W,0.040,,110720,,,D,V"));
    EXPECT_EQ(pipeline.GnssRmc().navStatus, 'V');
    EXPECT_EQ(pipeline.GnssRmc().time, "223745.00");
    EXPECT_EQ(pipeline.LastTalker(), GnssTalker::kCombined);
    Receive(Sentence("$GPRMC,0830,A,,,,,,,,,"));
    // The status belongs to one sentence: an RMC without the field resets it instead of keeping
    // the V of the line before.
    EXPECT_EQ(pipeline.GnssRmc().navStatus, 0);
    // Four digits are too few for a time, so the record's time is emptied.
    EXPECT_EQ(pipeline.GnssRmc().time, "");
    Receive(Sentence("$GPRMC,083000,A,,,,,,,,,"));
    // A time without a fraction is filled up to two decimals, so that times of different receivers
    // have one form.
    EXPECT_EQ(pipeline.GnssRmc().time, "083000.00");
    EXPECT_EQ(pipeline.Sky().time, "083000.00");  // the sky keeps the last time given
}

}  // namespace
