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

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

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

std::string Check(const std::vector<std::uint8_t>& bytes) {
    return CPipelineChecker::Run(bytes.data(), bytes.size());
}

TEST(FuzzRegression, FoundInputsKeepTheInvariants) {
    for (const char* dir : {"regressions", "seeds"}) {
        ASSERT_TRUE(fs::is_directory(kFuzzDir / dir)) << kFuzzDir / dir;
        for (const fs::path& file : FilesIn(kFuzzDir / dir, "")) {
            EXPECT_EQ(Check(ReadBytes(file)), "") << file;
        }
    }
}

TEST(FuzzRegression, SeedLogsKeepTheInvariants) {
    for (const fs::path& log : FilesIn(fs::path(QUENVAR_TESTDATA) / "nmea", ".log")) {
        EXPECT_EQ(Check(ReadBytes(log)), "") << log;
    }
}

}  // namespace
