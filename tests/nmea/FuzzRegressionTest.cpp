// The inputs the pipeline fuzzer found (fuzz/regressions/), and the seeds it
// starts from (fuzz/seeds/ and the recorded logs), through the same checks as
// in the fuzzer, in every build.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/CPipelineChecker.h"
#include "tests/RecordedLogs.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and control bytes as they are on every platform. A file that cannot be
// opened gives an empty vector and no error, so the log tests check first that the path exists.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

// Lists the regular files directly in dir, without hidden ones. An empty extension matches all;
// otherwise it must include the dot, as path::extension does. The iterator throws when dir is
// missing and has no fixed order, hence the sort.
std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && !name.starts_with(".") &&
            (extension.empty() || e.path().extension() == extension)) {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// fuzz/ of this checkout (the build passes sources by full path).
const fs::path kFuzzDir = fs::path(__FILE__).parent_path() / "../../fuzz";

// Run answers with text, and the tests take an empty one as a pass, so a failing EXPECT_EQ prints
// what was broken.
std::string Check(const std::vector<std::uint8_t>& bytes) {
    return CPipelineChecker::Run(bytes.data(), bytes.size());
}

TEST(FuzzRegression, FoundInputsKeepTheInvariants) {
    // The seeds written by hand; the fuzzer's findings join them in
    // regressions/ (empty while it has found nothing).
    for (const char* seed : {"framing.txt", "gsa.txt", "gsv-group.txt", "rmc-fix.txt",
                             "twenty-commas-reentered.txt"}) {
        // Named one by one because the loop below runs over an empty directory without a single
        // check, and a lost seed would go unnoticed.
        EXPECT_TRUE(fs::is_regular_file(kFuzzDir / "seeds" / seed)) << seed << " is missing";
    }
    for (const char* dir : {"regressions", "seeds"}) {
        ASSERT_TRUE(fs::is_directory(kFuzzDir / dir)) << kFuzzDir / dir;
        for (const fs::path& file : FilesIn(kFuzzDir / dir, "")) {
            EXPECT_EQ(Check(ReadBytes(file)), "") << file;
        }
    }
}

TEST(FuzzRegression, MultiConstellationLogsKeepTheInvariants) {
    for (const std::string& name : GnssLogNames()) {
        const fs::path log = kTestData / "nmea-gnss" / name;
        ASSERT_TRUE(fs::exists(log)) << log << " is missing";
        for (const std::uint8_t chunk : {0, 63, 255}) {
            // The two leading bytes choose the feed. The first plus one is the chunk size here, so
            // 0, 63 and 255 give 1, 64 and 256.
            std::vector<std::uint8_t> bytes = {chunk, 0};
            const std::vector<std::uint8_t> data = ReadBytes(log);
            bytes.insert(bytes.end(), data.begin(), data.end());
            EXPECT_EQ(Check(bytes), "") << log << " chunk " << chunk + 1;
        }
    }
}

TEST(FuzzRegression, SeedLogsKeepTheInvariants) {
    for (const fs::path& log : GpsLogPaths()) {
        ASSERT_TRUE(fs::exists(log)) << log << " is missing";
        // No prefix is added, so the log's own first two bytes act as the choice of feed.
        EXPECT_EQ(Check(ReadBytes(log)), "") << log;
    }
}

// $, the body, *, its checksum and CR LF: lines the pipeline decodes.
std::string Sentence(const std::string& body) {
    unsigned x = 0;
    for (char c : body) {
        // The cast matters for the streams with bytes above 0x7F: a negative char would set the
        // upper bits of x, and x >> 4 would index far past kHex.
        x ^= static_cast<unsigned char>(c);
    }
    static const char kHex[] = "0123456789ABCDEF";
    return "$" + body + "*" + kHex[x >> 4] + kHex[x & 15] + "\r\n";
}

std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

struct HostileStream {
    const char* name;
    std::string bytes;
};

std::vector<HostileStream> HostileStreams() {
    std::string random(1 << 20, '\0');
    std::uint32_t state = 12345;
    for (char& c : random) {
        // A fixed start and wrapping 32-bit arithmetic give the same megabyte in every run. The
        // top byte is taken because the low bits of such a generator repeat after short cycles.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) {
        high.push_back(static_cast<char>(b));
    }
    const std::string rmc = "GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,";
    // The reference GSA with NUL bytes inside: without them it decodes.
    static const char kWithNuls[] =
        "$GP\0GSA,A,3,04,0\0\0"
        "5,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n";
    // The explicit length keeps the NULs inside, where a plain C string would stop at $GP; the - 1
    // drops only the closing one. The literal is split before the 5 because a \0 followed by 5
    // would be read as one octal escape.
    const std::string withNuls(kWithNuls, sizeof kWithNuls - 1);
    const std::string hundred(100, '7');
    // Some numbers look valid once cut short: 4294967299 is 2^32 + 3 and would pass for fix mode 3
    // in 32 bits, and 65536 would become 0 in 16.
    return {
        {"random bytes", random},
        {"NUL bytes", Repeat(withNuls, 50) + std::string(5000, '\0')},
        {"bytes above 0x7F", Sentence("GPGSA,A,3," + high) + high + "\n" + Sentence(rmc + high)},
        {"a line of two megabytes", "$GPGSV," + std::string(2 << 20, '1') + "\r\n" + Sentence(rmc)},
        {"a $ storm", std::string(100000, '$') + Sentence(rmc) + Repeat("$\n", 10000)},
        {"20 and more commas", Sentence("GPGSA" + std::string(20, ',')) +
                                   Sentence("GPGSV,3,1,12" + Repeat(",1", 30)) +
                                   Sentence("GPRMC" + std::string(300, ','))},
        {"a missing *", Repeat("$" + rmc + "\r\n", 20)},
        {"three checksum digits", Repeat("$" + rmc + "*100\r\n", 20)},
        {"fields of 100 characters",
         Sentence("GPGSA,A,3," + Repeat(hundred + ",", 12) + hundred + "," + hundred + ".5," +
                  hundred) +
             Sentence("GPRMC," + hundred + ",A," + hundred + ",N," + hundred + ",W," + hundred +
                      "," + hundred + "," + hundred + ",,")},
        {"numbers that overflow",
         Sentence("GPGSV,3,2,99999999999999999999,-99999999999999999999,1e999,-1e999,65536") +
             Sentence("GPGSA,A,4294967299,300,-1,,,,,,,,,,,1e999,-1e999,1e-999") +
             Sentence("GPRMC,999999.999e99,A,99999999999999999999.9,N,-9999,W,1e400,nan,999999,"
                      ",")},
    };
}

// Each stream fed whole (the reader's 1024-byte chunks), byte by byte, and in
// chunks of 7 with the message box re-entered: the two leading bytes choose.
TEST(FuzzRegression, HostileStreamsKeepTheInvariants) {
    // The length 2 is needed, or the zero bytes would end the string. With the low byte first, ff
    // 03 is 0x3FF, one below 1024, and 06 is one below 7. The 04 in the second byte asks for the
    // re-entry.
    const std::pair<const char*, std::string> feeds[] = {
        {"1024-byte chunks", std::string("\xff\x03", 2)},
        {"single bytes", std::string("\x00\x00", 2)},
        {"7-byte chunks, box re-entered", std::string("\x06\x04", 2)},
    };
    for (const HostileStream& stream : HostileStreams()) {
        for (const auto& [feed, prefix] : feeds) {
            const std::string input = prefix + stream.bytes;
            const std::vector<std::uint8_t> bytes(input.begin(), input.end());
            EXPECT_EQ(Check(bytes), "") << stream.name << ", " << feed;
        }
    }
}

}  // namespace
