// quenvar-decode --raw gives, byte for byte, the output recorded in
// testdata/decode-reference for the throughput corpus, every recorded log and
// a damaged copy of each log: what the pages receive must not change when the
// decoding is made faster.
//
// The references were written by an earlier, plainer build of the decoder:
//   QUENVAR_WRITE_REFERENCE=1 build/tests/tools/tools_tests --gtest_filter='RawReference*'
// writes them again from the current one (only for a change of output that is
// meant; the diff of the decompressed files is then the review).

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/nmea/XorShift.h"
#include "tests/tools/CommandOutput.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTestData = QUENVAR_TESTDATA;
const fs::path kReferences = kTestData / "decode-reference";
const std::string kDecode = QUENVAR_DECODE;

std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A copy of `text` with the damage a bad line brings: bits flipped, bytes lost
// or repeated, and stray "$", "*", line feeds, carriage returns, NULs and high
// bytes put in, about one byte in 150; the same every run for a seed.
std::string Damaged(const std::string& text, std::uint64_t seed) {
    XorShift random{seed * 0x9E3779B97F4A7C15ull + 1};
    static const char kStray[] = {'$', '*', '\n', '\r', '\0', '\xFF', ',', '0'};
    std::string out;
    out.reserve(text.size() + text.size() / 50);
    for (const char c : text) {
        const std::uint64_t r = random();
        if (r % 150 != 0) {
            out.push_back(c);
            continue;
        }
        switch ((r >> 8) % 4) {
            case 0:
                out.push_back(static_cast<char>(c ^ (1 << ((r >> 16) % 8))));
                break;
            case 1:
                break;  // lost
            case 2:
                out.push_back(c);
                out.push_back(c);
                break;
            default:
                out.push_back(c);
                out.push_back(kStray[(r >> 16) % sizeof kStray]);
                break;
        }
    }
    return out;
}

struct Input {
    std::string name;  // of the reference
    fs::path path;
};

std::vector<fs::path> Logs() {
    std::vector<fs::path> logs;
    for (const char* folder : {"nmea", "nmea-gnss"}) {
        for (const auto& entry : fs::directory_iterator(kTestData / folder)) {
            if (entry.path().extension() == ".log") {
                logs.push_back(entry.path());
            }
        }
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

class RawReference : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/quenvar-raw-reference-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_temp = folder;
    }
    void TearDown() override { fs::remove_all(m_temp); }

    // Compares the decoder's output on the input with its reference, or
    // writes the reference when asked to.
    void Check(const Input& input) {
        SCOPED_TRACE(input.name);
        const CommandOutput decoded = RunCommand(kDecode + " --raw " + Quote(input.path));
        ASSERT_EQ(decoded.status, 0);
        const std::string& out = decoded.out;
        ASSERT_FALSE(out.empty());
        const fs::path reference = kReferences / (input.name + ".raw.gz");
        if (std::getenv("QUENVAR_WRITE_REFERENCE") != nullptr) {
            fs::create_directories(kReferences);
            const fs::path plain = m_temp / "out";
            std::ofstream(plain, std::ios::binary) << out;
            ASSERT_EQ(std::system(("gzip -9nc " + Quote(plain) + " > " + Quote(reference)).c_str()),
                      0);
            return;
        }
        ASSERT_TRUE(fs::exists(reference)) << reference;
        const CommandOutput unpacked = RunCommand("gzip -dc " + Quote(reference));
        ASSERT_EQ(unpacked.status, 0) << reference;
        const std::string& expected = unpacked.out;
        if (out == expected) {
            return;
        }
        // Where it starts to differ, line by line.
        std::istringstream a(out), b(expected);
        std::string got, want;
        for (int line = 1;; ++line) {
            const bool more = static_cast<bool>(std::getline(a, got));
            const bool moreExpected = static_cast<bool>(std::getline(b, want));
            if (!more || !moreExpected || got != want) {
                ADD_FAILURE() << "output line " << line << " differs\n got: " << got
                              << "\nwant: " << want;
                return;
            }
        }
    }

    fs::path m_temp;
};

TEST_F(RawReference, TheCorpusDecodesAsRecorded) {
    Check({"corpus", kTestData / "corpus" / "gpsd-nmea-lines.txt"});
}

TEST_F(RawReference, EveryRecordedLogDecodesAsRecorded) {
    const std::vector<fs::path> logs = Logs();
    ASSERT_GE(logs.size(), 20u);
    for (const fs::path& log : logs) {
        Check({log.parent_path().filename().string() + "-" + log.stem().string(), log});
    }
}

TEST_F(RawReference, DamagedCopiesOfTheLogsDecodeAsRecorded) {
    std::uint64_t seed = 0;
    for (const fs::path& log : Logs()) {
        const fs::path copy = m_temp / log.filename();
        std::ofstream(copy, std::ios::binary) << Damaged(ReadFile(log), ++seed);
        Check(
            {log.parent_path().filename().string() + "-" + log.stem().string() + "-damaged", copy});
    }
}

}  // namespace
