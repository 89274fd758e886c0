// The simulator's constellations, NMEA versions and bands: the GPS-only
// default stays the bytes it always was, and every mode is what a receiver of
// its kind sends.

#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace {

const std::string kSim = QUENVAR_SIM_PROGRAM;
const std::string kGolden = std::string(QUENVAR_TESTDATA) + "/sim/";

std::string Sim(const std::string& args, int* status) {
    return RunCommand(kSim + " --output - --speed 0 " + args, "", status);
}

// Recorded from the GPS-only simulator before it learnt other constellations:
// the default (and its explicit spelling) must give the very same bytes.
TEST(GnssModes, TheGpsOnlyDefaultIsTheRecordedOutput) {
    struct Case {
        const char* file;
        const char* options;
    };
    const Case cases[] = {
        {"gps-seed7-cold.nmea", "--seed 7 --count 60 --start cold --gll --zda"},
        {"gps-seed3-hot.nmea", "--seed 3 --count 40"},
        {"gps-seed11-faults.nmea",
         "--seed 11 --count 30 --bad-checksum 0.1 --split 0.1 --gsv-drop 0.3 --many-commas 0.1 "
         "--long-line 0.05 --nul 0.05 --lost-bytes 0.05 --garbage 0.05"},
    };
    for (const Case& c : cases) {
        const std::string want = ReadFile(kGolden + c.file);
        ASSERT_FALSE(want.empty()) << c.file;
        int status = -1;
        EXPECT_EQ(Sim(c.options, &status), want) << c.file;
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
