// quenvar-decode's output is JSON that any strict parser reads: every line of
// it, for the throughput corpus and for the fuzzer's seeds.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "JsonCheck.h"
#include "json/JsonText.h"
#include "tests/RecordedLogs.h"
#include "tests/tools/CommandOutput.h"

namespace {

namespace fs = std::filesystem;

const std::string kDecode = QUENVAR_DECODE;
const fs::path kSeeds = QUENVAR_FUZZ_SEEDS;

CommandOutput RunDecode(const std::string& arguments) {
    return RunCommand(kDecode + " " + arguments);
}

// The quotes let the path hold spaces, though not a single quote. Empty options merely leave extra
// blanks, which the shell drops.
CommandOutput Decode(const std::string& options, const fs::path& input) {
    return RunDecode(options + " '" + input.string() + "'");
}

// The first line of `text` that is not JSON, with its number and the reason;
// empty when every line is.
std::string FirstBadLine(const std::string& text) {
    // Text with no lines at all has no bad line and gives an empty result, so a caller that needs
    // output must check for it separately.
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string error = JsonCheck(line);
        if (!error.empty()) {
            return "line " + std::to_string(number) + ": " + error + ": " + line;
        }
    }
    return {};
}

// One text for the check and the verdict it must give; the legend only names the case in a failure
// message.
struct JsonCase {
    const char* legend;
    const char* text;
    bool valid;
};

// The check itself tells JSON from the near misses that a printf of a double
// or a careless writer gives.
TEST(DecodeJson, TheCheckKnowsJsonFromItsNearMisses) {
    // A raw literal passes its backslash on for the check to see, while an ordinary one turns \r
    // or \x80 into the byte itself. So the unknown escape case holds a backslash and an x, and the
    // stray continuation byte case holds the single byte 0x80.
    const JsonCase cases[] = {
        {"an object of every kind of value",
         R"({"a":1,"b":-0.5e+10,"c":[true,false,null],"d":"\u000d\"\\/","e":{}})", true},
        {"white space around and inside", " { \"a\" : [ 1 , 2 ] } \n", true},
        {"zero and a negative exponent", "[0,-0,0.25,1E-3]", true},
        {"bare inf", R"({"speed":inf})", false},
        {"negative inf", R"({"hdop":-inf})", false},
        {"nan", R"({"pdop":nan})", false},
        {"JavaScript's Infinity", R"({"pdop":Infinity})", false},
        {"JavaScript's NaN", R"({"pdop":NaN})", false},
        {"a leading zero", "[01]", false},
        {"a point without digits after it", "[1.]", false},
        {"a point without digits before it", "[.5]", false},
        {"an exponent without digits", "[1e]", false},
        {"a trailing comma in an array", "[1,]", false},
        {"a trailing comma in an object", R"({"a":1,})", false},
        {"a key without quotes", "{a:1}", false},
        {"single quotes", "['a']", false},
        {"a raw carriage return in a string", "[\"a\rb\"]", false},
        {"an unknown escape", R"(["\x41"])", false},
        {"a short \\u escape", R"(["\u12"])", false},
        {"an unterminated string", R"(["abc)", false},
        {"two values", "{} {}", false},
        {"nothing", "", false},
        {"UTF-8 of two, three and four bytes", "[\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xb0\"]", true},
        {"a Latin-1 byte", "[\"caf\xe9\"]", false},
        {"a stray continuation byte", "[\"\x80\"]", false},
        {"an overlong slash", "[\"\xc0\xaf\"]", false},
        {"an overlong three-byte form", "[\"\xe0\x80\xaf\"]", false},
        {"a surrogate", "[\"\xed\xa0\x80\"]", false},
        {"above U+10FFFF", "[\"\xf4\x90\x80\x80\"]", false},
        {"a character cut by the closing quote", "[\"\xe2\x82\"]", false},
        {"a character cut by the end", "[\"\xe2\x82", false},
    };
    // Only whether there is an error is compared; its wording is printed on failure but not
    // tested.
    for (const JsonCase& c : cases) {
        EXPECT_EQ(JsonCheck(c.text).empty(), c.valid) << c.legend << ": " << JsonCheck(c.text);
    }
}

// Reals that overflow their type (1e999 as a double, 3.5e38 as a float) are
// null; finite fields beside them keep their values.
TEST(DecodeJson, NonFiniteRealsAreNull) {
    const CommandOutput r = Decode("", kSeeds / "overflowing-reals.txt");
    ASSERT_EQ(r.status, 0);
    // The hemisphere just before the two nulls shows that a neighbouring field keeps its value.
    EXPECT_NE(r.out.find("\"longitudeHemisphere\":\"W\",\"speed\":null,\"course\":null,"),
              std::string::npos)
        << r.out;
    // The closing brace in the search text pins vdop as the last member, still with its finite
    // value.
    EXPECT_NE(r.out.find("\"pdop\":null,\"hdop\":null,\"vdop\":1.2}"), std::string::npos)
        << r.out;
    EXPECT_EQ(FirstBadLine(r.out), "");
    EXPECT_NE(RunDecode("--help").out.find("is written as null"), std::string::npos);
}

// A record goes to both pages, and receivers repeat sentences: the lines of
// a record are written as its own fields read, also when a record differs
// from the one before only in the sign of a zero.
TEST(DecodeJson, EachRecordIsWrittenAsItReadsAlsoAfterOneThatDiffersOnlyInAZerosSign) {
    // Completes a sentence with its NMEA checksum, the XOR of the bytes after the '$', which is
    // why the loop starts at 1. For "$AB" that is 0x41 ^ 0x42 = 0x03, so "*03" and the line end
    // follow. The XOR of bytes stays below 256, so two hex digits always do and the tail fits its
    // buffer.
    auto sentence = [](const std::string& body) {
        unsigned sum = 0;
        for (std::size_t i = 1; i < body.size(); ++i) {
            sum ^= static_cast<unsigned char>(body[i]);
        }
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        return body + tail;
    };
    // The process id keeps test processes running at the same time from writing to each other's
    // file.
    const fs::path input = fs::temp_directory_path() /
                           ("quenvar-decode-zero-signs-" + std::to_string(getpid()) + ".txt");
    {
        std::FILE* f = std::fopen(input.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The second GSA sentence differs from the first only in the sign of its zero, and the
        // third repeats the second exactly. The two GSV sentences differ in the same way in a
        // signal strength, -0 and then 0.
        const std::string text = sentence("$GPGSA,A,3,04,05,,,,,,,,,,,-0.0,1.0,1.0") +
                                 sentence("$GPGSA,A,3,04,05,,,,,,,,,,,0.0,1.0,1.0") +
                                 sentence("$GPGSA,A,3,04,05,,,,,,,,,,,0.0,1.0,1.0") +
                                 sentence("$GPGSV,1,1,02,04,40,083,-0,05,17,308,41") +
                                 sentence("$GPGSV,1,1,02,04,40,083,0,05,17,308,41");
        std::fwrite(text.data(), 1, text.size(), f);
        // Closing flushes the text, so it must come before the decoder is run on the file.
        std::fclose(f);
    }
    for (const char* options : {"", "--raw"}) {
        SCOPED_TRACE(options);
        const CommandOutput r = Decode(options, input);
        ASSERT_EQ(r.status, 0);
        std::vector<std::string> pdops;
        std::vector<std::string> calls;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            // The value runs up to the next comma, so the collected text keeps the sign of a zero
            // that a comparison of numbers would lose.
            const std::size_t at = line.find("\"pdop\":");
            if (at != std::string::npos) {
                pdops.push_back(line.substr(at, line.find(',', at) - at));
            }
            // The pattern stops before the last letter so that it takes in both the Gsa and the
            // Gsv calls. The cut at the first comma leaves the call's name without the closing
            // brace.
            if (line.find("UpdateGs") != std::string::npos) {
                calls.push_back(line.substr(0, line.find(',')));
            }
        }
        // Each of the three GSA sentences is written for two calls, hence the pairs. Since -0.0 ==
        // 0.0, a writer that reused the previous text on mere equality would give -0 again in the
        // third place.
        EXPECT_EQ(pdops, (std::vector<std::string>{"\"pdop\":-0", "\"pdop\":-0", "\"pdop\":0",
                                                   "\"pdop\":0", "\"pdop\":0", "\"pdop\":0"}));
        // Five sentences with two calls each make ten. The count is asserted, not just expected,
        // because the lines below index up to 9.
        ASSERT_EQ(calls.size(), 10u);
        EXPECT_EQ(calls[0], "{\"call\":\"SignalUpdateGsa\"");
        EXPECT_EQ(calls[1], "{\"call\":\"SatelliteUpdateGsa\"");
        EXPECT_EQ(calls[8], "{\"call\":\"SignalUpdateGsv\"");
        EXPECT_EQ(calls[9], "{\"call\":\"SatelliteUpdateGsv\"");
        EXPECT_EQ(FirstBadLine(r.out), "");
    }
    fs::remove(input);
}

// A one-character field holds whatever byte the receiver sent: it is written
// as the shared string writer writes that byte (a quote and a backslash
// behind a backslash, a control or high byte as \u00XX, none for an empty
// field), and the line stays JSON.
TEST(DecodeJson, OneCharacterFieldsAreEscapedAsTheSharedWriterDoes) {
    // Here the byte under test stands twice in each body, so it cancels out of the XOR and all
    // eight sentences carry the same checksum.
    auto sentence = [](const std::string& body) {
        unsigned sum = 0;
        for (std::size_t i = 1; i < body.size(); ++i) {
            sum ^= static_cast<unsigned char>(body[i]);
        }
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        return body + tail;
    };
    // None of these is a comma, an asterisk, a carriage return or a line feed, which would change
    // how the sentence itself is divided.
    const std::string bytes = {'A', '"', '\\', '\x01', '\x7f', '\x80', '\xff', '~'};
    const fs::path input = fs::temp_directory_path() /
                           ("quenvar-decode-one-characters-" + std::to_string(getpid()) + ".txt");
    // Two entries for each byte, in the order of the bytes: the status at 2 * i and the mode
    // indicator at 2 * i + 1.
    std::vector<std::string> expected;
    {
        std::string text;
        for (const char c : bytes) {
            // status, the latitude's hemisphere (empty), the mode indicator
            text += sentence(std::string("$GPRMC,120000.00,") + c +
                             ",4807.038,,01131.000,E,0.0,0.0,010624,,," + c);
            std::string status;
            // The view is given its length of one, as a single char has no terminator. The writer
            // supplies the quotes around the value as well, so none are added below.
            AppendJsonString(status, std::string_view(&c, 1));
            // The latitude 4807.038 is 48 degrees and 7.038 minutes, and 7.038 / 60 = 0.1173. The
            // empty hemisphere has to come out as an empty string.
            expected.push_back("\"status\":" + status + ",\"latitude\":48.1173,"
                               "\"latitudeHemisphere\":\"\",");
            expected.push_back("\"modeIndicator\":" + status + "}");
        }
        std::FILE* f = std::fopen(input.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const CommandOutput r = Decode("", input);
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> rmcLines;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Other calls may be written for the same sentence, so only this one is kept, giving one
        // line for each byte tested.
        if (line.find("SatelliteUpdateRmc") != std::string::npos) {
            rmcLines.push_back(line);
        }
    }
    // The loop below indexes both lists by byte, so a wrong number of lines has to end the test
    // here.
    ASSERT_EQ(rmcLines.size(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(rmcLines[i].find(expected[2 * i]), std::string::npos) << rmcLines[i];
        EXPECT_NE(rmcLines[i].find(expected[2 * i + 1]), std::string::npos) << rmcLines[i];
    }
    EXPECT_EQ(FirstBadLine(r.out), "");
    fs::remove(input);
}

TEST(DecodeJson, EveryLineOfTheCorpusOutputIsJson) {
    const fs::path corpus = kTestData / "corpus" / "gpsd-nmea-lines.txt";
    ASSERT_TRUE(fs::exists(corpus)) << corpus << " is missing";
    for (const char* options : {"--raw", "--summary"}) {
        const CommandOutput r = Decode(options, corpus);
        ASSERT_EQ(r.status, 0) << options;
        // Without this, a decoder that wrote nothing would pass, as FirstBadLine finds no fault in
        // empty text.
        ASSERT_FALSE(r.out.empty()) << options;
        EXPECT_EQ(FirstBadLine(r.out), "") << options;
    }
}

TEST(DecodeJson, EveryLineOfTheSeedsOutputIsJson) {
    ASSERT_TRUE(fs::is_directory(kSeeds)) << kSeeds << " is missing";
    std::vector<fs::path> seeds;
    for (const fs::directory_entry& e : fs::directory_iterator(kSeeds)) {
        // Subdirectories and files whose name starts with a dot are not taken as seeds.
        if (e.is_regular_file() && !e.path().filename().string().starts_with(".")) {
            seeds.push_back(e.path());
        }
    }
    // A directory is iterated in no specified order; sorting makes the runs, and the first
    // failure, the same each time.
    std::sort(seeds.begin(), seeds.end());
    // An empty directory would otherwise pass without a single run of the decoder.
    ASSERT_FALSE(seeds.empty());
    for (const fs::path& seed : seeds) {
        const CommandOutput r = Decode("--raw", seed);
        // Only the status is required besides valid lines, so a seed that yields no output is
        // accepted.
        ASSERT_EQ(r.status, 0) << seed;
        EXPECT_EQ(FirstBadLine(r.out), "") << seed;
    }
}

}  // namespace
