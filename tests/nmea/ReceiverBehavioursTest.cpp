// What receivers that no recorded log here comes from send, each behaviour in
// a few lines of its own making, and the sky the pipeline builds from them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "serial/CByteRing.h"
#include "tests/nmea/RecordingSink.h"

namespace {

// The sentence with its checksum and the line ending given.
std::string Line(const std::string& body, const std::string& ending = "\r\n") {
    // The loop below starts at 1 to leave the '$' out of the checksum.
    unsigned x = 0;
    for (std::size_t i = 1; i < body.size(); ++i) {
        x ^= static_cast<unsigned char>(body[i]);
    }
    // Two digits and the terminating zero fit, since an XOR of bytes cannot exceed 0xFF.
    char sum[4];
    std::snprintf(sum, sizeof sum, "%02X", x);
    return body + "*" + sum + ending;
}

std::string Lines(const std::vector<std::string>& bodies, const std::string& ending = "\r\n") {
    std::string bytes;
    for (const std::string& body : bodies) {
        bytes += Line(body, ending);
    }
    return bytes;
}

using Strings = std::vector<std::string>;

// "C8 49/229 B1I:27 other:-1 used" per satellite, in the sky's order.
Strings Describe(const GnssSky& sky) {
    // The system's enum value is the index, so the letters must stand in the order of the enum,
    // and a system added there needs its letter here.
    static const char kLetters[] = "GSRECJI";
    Strings out;
    for (const SkySatellite& s : sky.satellites) {
        // The letter is a char, so the plus puts it in front of the string instead of adding
        // numbers.
        std::string t = kLetters[static_cast<int>(s.system)] + std::to_string(s.prn);
        // A value the receiver left empty appears as -1, which keeps it apart from a real 0: the
        // block 03,,,, gives "C3 -1/-1 B1I:-1".
        t += " " + std::to_string(s.elevation) + "/" + std::to_string(s.azimuth);
        for (const BandSnr& b : s.snr) {
            t += " " + b.band + ":" + std::to_string(b.snr);
        }
        if (s.used) {
            t += " used";
        }
        out.push_back(t);
    }
    return out;
}

// The bytes through the ring and the pipeline, as the reader thread stores
// them; the sky at the end.
GnssSky SkyOf(const std::string& bytes, RecordingSink& sink) {
    CSentencePipeline pipeline(sink);
    // With the clock standing at 0 nothing ages out, and the sky depends on the bytes alone.
    pipeline.SetSkyClock([] { return std::int64_t{0}; });
    CByteRing ring;
    // The whole case goes in with one Put, which has to succeed for the expected sky to mean
    // anything.
    EXPECT_TRUE(ring.Put(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size())));
    // One call works through the lines of the case, since they are all in the ring by now.
    pipeline.OnGpsData(ring);
    return pipeline.Sky();
}

// Ends a run of GSA lines. A case that expects "used" needs it last, because the used set does not
// reach the sky before the run is over.
const std::string kGga = "$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

// Numbers are brought to the system's own count: QZSS 193 - 192 = 1, Galileo 102 - 100 = 2, SBAS
// 46 + 87 = 133, while 122 is already a PRN. In the sequence with two signals the announced 10 are
// eight blocks of L1 and two of L5, so 6 and 9 gain a band and the sky has eight satellites. In
// the one after it, 9, 10 and 11 vanish because the new sequence of two names none of them.
TEST(ReceiverBehaviours, TheSkyOfEach) {
    struct Case {
        const char* name;
        std::string bytes;
        // Within a system the satellites stand by rising number, not as received: Galileo 36 comes
        // before 9 in the sentence and after it here.
        Strings sky;
    } cases[] = {
        {"cellular modules end every sentence with CR CR LF",
         Lines({"$GPGSV,1,1,02,05,40,083,46,12,20,200,33", "$GPGSA,A,3,05,,,,,,,,,,,,1.5,0.9,1.2",
                kGga},
               "\r\r\n"),
         {"G5 40/83 L1:46 used", "G12 20/200 L1:33"}},
        {"one GSV sequence carries two signals, the count covering both",
         Lines({"$GPGSV,3,1,10,01,40,083,46,02,20,200,33,03,10,010,20,04,50,150,41",
                "$GPGSV,3,2,10,05,40,083,46,06,20,200,33,07,10,010,20,09,50,150,41",
                "$GPGSV,3,3,10,06,,,40,09,,,27,8"}),
         {"G1 40/83 L1:46", "G2 20/200 L1:33", "G3 10/10 L1:20", "G4 50/150 L1:41",
          "G5 40/83 L1:46", "G6 20/200 L1:33 L5:40", "G7 10/10 L1:20",
          "G9 50/150 L1:41 L5:27"}},
        {"the next such sequence without the second signal leaves no satellite on it",
         Lines({"$GPGSV,2,1,05,06,20,200,33,07,10,010,20,09,50,150,41,10,30,300,31",
                "$GPGSV,2,2,05,11,40,083,46,8", "$GPGSV,1,1,02,06,20,200,34,07,10,010,21"}),
         {"G6 20/200 L1:34", "G7 10/10 L1:21"}},
        {"sequences of one signal each keep working",
         Lines({"$GAGSV,1,1,02,36,76,149,45,09,47,142,50,7", "$GAGSV,1,1,01,36,76,149,41,1",
                "$GAGSV,1,1,02,36,76,149,44,09,47,142,49,7"}),
         {"E9 47/142 E1:49", "E36 76/149 E1:44 E5a:41"}},
        {"signal IDs are hexadecimal digits: BeiDou B2I is B, QZSS L6 is A",
         Lines({"$GBGSV,1,1,02,05,40,083,46,07,30,100,33,B", "$GQGSV,1,1,01,02,34,332,38,a"}),
         {"C5 40/83 B2I:46", "C7 30/100 B2I:33", "J2 34/332 L6:38"}},
        {"QZSS under its own talker $QZ, by its PRN or by PRN - 192",
         Lines({"$QZGSV,1,1,02,193,34,332,,02,20,100,30"}),
         {"J1 34/332 L1:-1", "J2 20/100 L1:30"}},
        {"Galileo numbered 101 to 136 beside 1 to 36",
         Lines({"$GAGSV,1,1,02,102,40,083,46,05,30,100,33,7"}),
         {"E2 40/83 E1:46", "E5 30/100 E1:33"}},
        {"Quectel's $PQGSV and $PQGSA carry BeiDou and QZSS with a system ID",
         Lines({"$GPGSV,1,1,01,05,40,083,46,1",
                "$PQGSV,2,1,05,02,20,116,35,03,,,,05,34,137,40,07,06,045,,0,4",
                "$PQGSV,2,2,05,09,16,119,22,0,4", "$PQGSV,1,1,01,02,50,080,39,0,5",
                "$GNGSA,A,3,05,,,,,,,,,,,,1.5,0.9,1.2,1",
                "$PQGSA,A,3,02,05,,,,,,,,,,,1.5,0.9,1.2,4",
                "$PQGSA,A,3,02,,,,,,,,,,,,1.5,0.9,1.2,5", kGga}),
         {"G5 40/83 L1:46 used", "C2 20/116 B1I:35 used", "C3 -1/-1 B1I:-1",
          "C5 34/137 B1I:40 used", "C7 6/45 B1I:-1", "C9 16/119 B1I:22",
          "J2 50/80 L1:39 used"}},
        {"SBAS in $GPGSV, by NMEA number (33-64) and by PRN (120-158)",
         Lines({"$GPGSV,1,1,03,05,40,083,46,46,05,031,28,122,06,050,25"}),
         {"G5 40/83 L1:46", "S122 6/50 L1:25", "S133 5/31 L1:28"}},
        {"an empty last field names no signal: the primary band",
         Lines({"$GBGSV,1,1,01,08,49,229,27,"}), {"C8 49/229 B1I:27"}},
        {"beside named signals an unnamed one is the band \"other\"",
         Lines({"$GBGSV,1,1,01,08,49,229,,", "$GBGSV,1,1,01,08,49,229,27,1",
                "$GBGSV,1,1,01,08,49,229,,", "$GBGSV,1,1,01,08,49,229,25,1"}),
         {"C8 49/229 B1I:25 other:-1"}},
    };
    for (const Case& c : cases) {
        // SkyOf builds its own pipeline and the sink is new, so no case sees the satellites or
        // messages of another.
        RecordingSink sink;
        EXPECT_EQ(Describe(SkyOf(c.bytes, sink)), c.sky) << c.name;
        // The sky alone would not show that a line had been rejected with a box on the way.
        EXPECT_TRUE(sink.messages.empty()) << c.name;
    }
}

}  // namespace
