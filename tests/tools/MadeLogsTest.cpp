// quenvar-decode on the logs made for receivers that no recorded log comes
// from (testdata/made/): what each sentence and satellite number of theirs
// becomes in the sky and the fix.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/RecordedLogs.h"
#include "tests/tools/CommandOutput.h"

namespace {

// Runs the built quenvar-decode, whose path the build passes in as a string macro, on the made
// logs and compares its JSON output as text. Decoded turns one run into a list of output lines,
// and Satellites cuts a sky line into one string per satellite. No JSON is parsed, so field order,
// spacing and number of decimals are part of what the tests hold fixed.
const std::string kDecode = QUENVAR_DECODE;

// The single quotes keep the log's path one word for the shell; the option goes in unquoted, ahead
// of it.
std::vector<std::string> Decoded(const std::string& option, const std::string& log) {
    const CommandOutput out =
        RunCommand(kDecode + " " + option + " '" + (kTestData / "made" / log).string() + "'");
    // A fatal ASSERT can't be used in a function that returns a value, so a failed run is only
    // recorded and its lines still come back. Callers therefore check the number of lines before
    // they index them.
    EXPECT_EQ(out.status, 0) << option << " " << log;
    std::vector<std::string> lines;
    std::istringstream in(out.out);
    // The line feed that ends the output adds no empty last element, so the size of the result is
    // the number of records.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The satellites of a --sky record, one per line, as written.
std::vector<std::string> Satellites(const std::string& sky) {
    // The opening brace in the search text matters: the nested snr object starts with a band name,
    // so it is never taken for a satellite. A sky without satellites gives an empty list.
    std::vector<std::string> out;
    const std::string start = "{\"system\":";
    for (std::size_t at = sky.find(start); at != std::string::npos;
         at = sky.find(start, at + 1)) {
        // The first closing brace after a satellite's start ends its snr object, as in
        // "snr":{"L1":46,"L5":41}, so the search for the end begins at "used", which follows it.
        const std::size_t end = sky.find('}', sky.find("\"used\":", at));
        out.push_back(sky.substr(at, end + 1 - at));
    }
    return out;
}

TEST(MadeLogsTest, Nmea411ReceiverOfSixConstellations) {
    const std::string log = "nmea411-six-systems.nmea";
    // Every sentence is valid: no message box, no checksum failure.
    const std::vector<std::string> summary = Decoded("--summary", log);
    ASSERT_EQ(summary.size(), 1u);
    // The comma ends the number: without it, "rmc":2 below would also match 20.
    EXPECT_NE(summary[0].find("\"checksumFailures\":0,"), std::string::npos) << summary[0];
    EXPECT_NE(summary[0].find("\"messages\":0,"), std::string::npos) << summary[0];
    EXPECT_NE(summary[0].find("\"rmc\":2,"), std::string::npos) << summary[0];

    // The receiver sends GNS, not GGA: altitudes and the 16 satellites used
    // of all six constellations come from it.
    const std::vector<std::string> fix = Decoded("--fix", log);
    ASSERT_EQ(fix.size(), 2u);
    // Height above the ellipsoid is altitude plus geoid separation: 216.300 - 40.100 = 176.200.
    // The 16 used is not the count of satellites marked used in the sky below, which is 11.
    EXPECT_EQ(fix[0],
              "{\"time\":\"08:30:00.000\",\"date\":\"2026-12-25\",\"mode\":\"3d\","
              "\"quality\":1,\"lat\":28.578250000,\"lon\":77.207450000,\"alt\":216.300,"
              "\"alt_hae\":176.200,\"geoid_sep\":-40.100,\"speed\":0.010,\"course\":null,"
              "\"climb\":null,\"used\":16,\"hdop\":0.70,\"vdop\":1.00,\"pdop\":1.20,"
              "\"sigma_lat\":null,\"sigma_lon\":null,\"sigma_alt\":null,\"rms\":null,"
              "\"h_acc\":null,\"v_acc\":null,\"mode_indicator\":\"A\",\"source\":\"NMEA\","
              "\"messages\":[\"GNRMC\",\"GNGNS\",\"GNGSA\"]}");
    EXPECT_NE(fix[1].find("\"alt\":216.400,"), std::string::npos) << fix[1];
    // The altitude has risen from 216.300 to 216.400; the first record, with no altitude before
    // it, has a null climb.
    EXPECT_NE(fix[1].find("\"climb\":0.100,"), std::string::npos) << fix[1];

    // Each constellation by its talker, QZSS and NavIC numbered within
    // their systems, each on its two bands, used as its GSA lists say.
    const std::vector<std::string> sky = Decoded("--sky", log);
    ASSERT_FALSE(sky.empty());
    const std::vector<std::string> expected = {
        R"({"system":"GPS","prn":5,"elevation":40,"azimuth":83,"snr":{"L1":46,"L5":41},"used":true})",
        R"({"system":"GPS","prn":13,"elevation":62,"azimuth":250,"snr":{"L1":44,"L5":40},"used":true})",
        R"({"system":"GPS","prn":20,"elevation":8,"azimuth":310,"snr":{"L1":null},"used":false})",
        R"({"system":"GLONASS","prn":3,"elevation":35,"azimuth":40,"snr":{"L1":39,"L2":33},"used":true})",
        R"({"system":"GLONASS","prn":14,"elevation":12,"azimuth":200,"snr":{"L1":30},"used":false})",
        R"({"system":"Galileo","prn":7,"elevation":55,"azimuth":120,"snr":{"E1":42,"E5a":40},"used":true})",
        R"({"system":"BeiDou","prn":8,"elevation":70,"azimuth":10,"snr":{"B1I":45},"used":true})",
        R"({"system":"BeiDou","prn":33,"elevation":20,"azimuth":150,"snr":{"B1I":38,"B2a":36},"used":true})",
        R"({"system":"QZSS","prn":2,"elevation":45,"azimuth":150,"snr":{"L1":40,"L5":38},"used":true})",
        R"({"system":"QZSS","prn":3,"elevation":70,"azimuth":110,"snr":{"L1":43,"L5":40},"used":true})",
        R"({"system":"NavIC","prn":2,"elevation":50,"azimuth":100,"snr":{"L5":40,"S":38},"used":true})",
        R"({"system":"NavIC","prn":5,"elevation":30,"azimuth":260,"snr":{"L5":35,"S":33},"used":true})",
        R"({"system":"NavIC","prn":6,"elevation":42,"azimuth":180,"snr":{"L5":37,"S":36},"used":true})",
    };
    // The last record is compared, and in order: by system, then by rising number. A satellite
    // without a signal keeps its band, with null.
    EXPECT_EQ(Satellites(sky.back()), expected);
}

TEST(MadeLogsTest, Nmea40ExtendedNumbersTellTheSystem) {
    const std::string log = "nmea40-extended-numbers.nmea";
    const std::vector<std::string> sky = Decoded("--sky", log);
    ASSERT_FALSE(sky.empty());
    // Each satellite has a single band here, named after its system: L1, E1 for Galileo, B1I for
    // BeiDou.
    const std::vector<std::string> expected = {
        R"({"system":"GPS","prn":2,"elevation":44,"azimuth":120,"snr":{"L1":45},"used":true})",
        R"({"system":"GPS","prn":12,"elevation":60,"azimuth":300,"snr":{"L1":47},"used":true})",
        R"({"system":"GPS","prn":25,"elevation":5,"azimuth":20,"snr":{"L1":null},"used":false})",
        R"({"system":"SBAS","prn":131,"elevation":30,"azimuth":180,"snr":{"L1":40},"used":true})",
        R"({"system":"GLONASS","prn":6,"elevation":50,"azimuth":100,"snr":{"L1":41},"used":true})",
        R"({"system":"GLONASS","prn":7,"elevation":25,"azimuth":330,"snr":{"L1":37},"used":true})",
        R"({"system":"Galileo","prn":1,"elevation":40,"azimuth":60,"snr":{"E1":43},"used":true})",
        R"({"system":"Galileo","prn":5,"elevation":65,"azimuth":240,"snr":{"E1":45},"used":true})",
        R"({"system":"BeiDou","prn":6,"elevation":35,"azimuth":90,"snr":{"B1I":39},"used":true})",
        R"({"system":"BeiDou","prn":11,"elevation":55,"azimuth":270,"snr":{"B1I":42},"used":true})",
        R"({"system":"QZSS","prn":2,"elevation":20,"azimuth":160,"snr":{"L1":33},"used":true})",
    };
    EXPECT_EQ(Satellites(sky.back()), expected);
    const std::vector<std::string> fix = Decoded("--fix", log);
    ASSERT_EQ(fix.size(), 1u);
    // The first part spans two neighbouring fields, so it also fixes their order; fields not
    // listed may change freely.
    for (const char* part : {"\"mode\":\"3d\",\"quality\":2,", "\"used\":12,",
                             "\"mode_indicator\":\"D\","}) {
        EXPECT_NE(fix[0].find(part), std::string::npos) << part << " in " << fix[0];
    }
}

}  // namespace
