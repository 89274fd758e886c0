// The lists of recorded logs that the tests read name exactly the logs their
// folders hold: a listed log that went missing, or a log added to a folder
// and left off its list (so that no test reads it), fails here by name.

#include "tests/RecordedLogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::set<std::string> LogsIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().extension() == ".log") {
            names.insert(e.path().filename().string());
        }
    }
    return names;
}

TEST(RecordedLogs, EachListNamesEveryLogOfItsFolderWithItsChk) {
    const struct {
        const char* folder;
        std::vector<std::string> listed;
    } folders[] = {
        {"nmea", GpsLogNames()},
        {"nmea-gnss", GnssLogNames()},
    };
    for (const auto& f : folders) {
        const fs::path dir = kTestData / f.folder;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        const std::set<std::string> present = LogsIn(dir);
        const std::set<std::string> listed(f.listed.begin(), f.listed.end());
        EXPECT_EQ(listed.size(), f.listed.size()) << f.folder << ": a log is listed twice";
        for (const std::string& name : listed) {
            EXPECT_TRUE(present.count(name)) << f.folder << "/" << name << " is missing";
            EXPECT_TRUE(fs::is_regular_file(dir / (name + ".chk")))
                << f.folder << "/" << name << " has no .chk beside it";
        }
        for (const std::string& name : present) {
            EXPECT_TRUE(listed.count(name))
                << f.folder << "/" << name << " is in no list, so no test reads it";
        }
    }
}

}  // namespace
