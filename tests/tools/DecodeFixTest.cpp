// quenvar-decode --fix on the recorded logs: valid JSON, one line per epoch,
// and the positions and altitudes gpsd decoded from the same logs.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "JsonCheck.h"
#include "tests/RecordedLogs.h"
#include "tests/tools/CommandOutput.h"

namespace {

namespace fs = std::filesystem;

// It stands unquoted at the head of each shell command, so the path must hold no space or
// character special to the shell.
const std::string kDecode = QUENVAR_DECODE;

// The first helper gives whole paths, the second only file names, so those are joined to their
// directory here.
std::vector<fs::path> AllLogs() {
    std::vector<fs::path> logs = GpsLogPaths();
    for (const std::string& name : GnssLogNames()) {
        logs.push_back(kTestData / "nmea-gnss" / name);
    }
    return logs;
}

// A newline at the end of the text adds no empty line, but a blank line between others is kept,
// and JsonCheck then refuses it as no value.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A member of a flat JSON object: its text as written ("null" included).
std::optional<std::string> Member(const std::string& object, const std::string& key) {
    // The quotes on both sides of the key keep "alt" from matching "alt_hae". A string value comes
    // back with its quotes, which is why callers compare with "\"3d\"" and cut from index 1. An
    // object or array as the value does not match and counts as absent.
    const std::regex pattern("\"" + key + "\":(\"[^\"]*\"|[-0-9.eE+]+|null|true|false)");
    std::smatch m;
    if (!std::regex_search(object, m, pattern)) {
        return std::nullopt;
    }
    return m[1].str();
}

// An absent member and a null one look the same to the caller. A string value would make std::stod
// throw, as its text starts with a quote, so this is for numeric members only.
std::optional<double> NumberMember(const std::string& object, const std::string& key) {
    const std::optional<std::string> text = Member(object, key);
    if (!text || *text == "null") {
        return std::nullopt;
    }
    return std::stod(*text);
}

TEST(DecodeFixTest, EveryLineIsJsonWithTheFieldsAndTheChunkingChangesNothing) {
    for (const fs::path& log : AllLogs()) {
        const std::string file = "'" + log.string() + "'";
        const CommandOutput out = RunCommand(kDecode + " --fix " + file);
        ASSERT_EQ(out.status, 0) << log;
        const std::vector<std::string> lines = Lines(out.out);
        ASSERT_FALSE(lines.empty()) << log;
        for (const std::string& line : lines) {
            ASSERT_EQ(JsonCheck(line), "") << log << ": " << line;
            // A member that is null passes, since Member returns the text "null" for it; only a
            // missing key fails.
            for (const char* key : {"time", "mode", "lat", "lon", "alt", "used", "hdop", "source"}) {
                EXPECT_TRUE(Member(line, key)) << key << " missing in " << line;
            }
        }
        // The two outputs are compared byte for byte, so even a different split into lines would
        // fail.
        EXPECT_EQ(RunCommand(kDecode + " --fix --chunk 1 " + file).out, out.out) << log;
    }
}

TEST(DecodeFixTest, PositionsAndAltitudesAreGpsdsForTheSameEpoch) {
    // gpsd writes a TPV report after each sentence of an epoch; the last of
    // an epoch's time holds all it learnt of it. Where gpsd gives a value and
    // so does the fix of that time, they agree to the last digit written.
    std::size_t compared = 0;
    for (const fs::path& log : AllLogs()) {
        std::ifstream chk(log.string() + ".chk");
        ASSERT_TRUE(chk) << log;
        std::map<std::string, std::string> tpv;  // by time, the last report
        for (std::string line; std::getline(chk, line);) {
            if (line.find("\"class\":\"TPV\"") != std::string::npos) {
                if (const std::optional<std::string> time = Member(line, "time")) {
                    // Assigning replaces an earlier report of the same time, so the last one in
                    // the file stays. The key keeps the quotes of the JSON text.
                    tpv[*time] = line;
                }
            }
        }
        const CommandOutput out = RunCommand(kDecode + " --fix '" + log.string() + "'");
        for (const std::string& fix : Lines(out.out)) {
            const std::string mode = Member(fix, "mode").value_or("null");
            const std::string date = Member(fix, "date").value_or("null");
            const std::string time = Member(fix, "time").value_or("null");
            if ((mode != "\"3d\"" && mode != "\"2d\"") || date == "null" || time == "null") {
                continue;
            }
            // Index 1 steps over the opening quote, and the time is cut to milliseconds:
            // "2024-06-01" and "12:00:00.000" become "2024-06-01T12:00:00.000Z", quotes included,
            // which is how the map's keys are written.
            const std::string key = "\"" + date.substr(1, 10) + "T" + time.substr(1, 12) + "Z\"";
            const auto found = tpv.find(key);
            if (found == tpv.end()) {
                continue;
            }
            // Each pair has the fix's member name first and gpsd's name for the same quantity
            // second.
            const std::pair<const char*, const char*> pairs[] = {
                {"lat", "lat"}, {"lon", "lon"}, {"alt", "altMSL"}, {"alt_hae", "altHAE"},
                {"geoid_sep", "geoidSep"}};
            for (const auto& [ours, theirs] : pairs) {
                const std::optional<double> a = NumberMember(fix, ours);
                const std::optional<double> b = NumberMember(found->second, theirs);
                if (a && b) {
                    // The tolerance grows with the value but has a floor: at 120 it is 1.8e-7, at
                    // 0.5 it stays 1.5e-9.
                    EXPECT_NEAR(*a, *b, 1.5e-9 * std::max(1.0, std::fabs(*b)))
                        << log.filename() << " " << key << " " << ours;
                    ++compared;
                }
            }
        }
    }
    // Epochs without a match are skipped silently above, so this count keeps the test from passing
    // when hardly anything was compared.
    EXPECT_GT(compared, 1000u);
}

TEST(DecodeFixTest, FixGoesWithNoOtherOutput) {
    const std::string log = "'" + (kTestData / "nmea" / "bu353s4.log").string() + "'";
    // Exit status 2 is asked for exactly, so neither a success nor a crash, which RunCommand
    // reports as -1, can pass.
    for (const char* other : {"--summary", "--ttff", "--sky"}) {
        EXPECT_EQ(RunCommand(kDecode + " --fix " + other + " " + log).status, 2) << other;
    }
}

}  // namespace
