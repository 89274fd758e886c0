#include <gtest/gtest.h>

#include <fstream>

#include "TtffTestSupport.h"
#include "tests/tools/JsonCheck.h"
#include "ttff/TtffJson.h"

namespace {

std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// A log as the raw data page writes it: two resets with their marker lines;
// the first fixes 3 receiver seconds after its first time stamp, the second
// never does before the log ends.
std::string LogWithTwoResets() {
    std::string log = "# quenvar log\n";
    for (const auto& line : FixSecond(0)) {
        log += Narrow(line);
    }
    log += "# 12:00:00.500 sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A\n";
    for (const auto& line : FixSecond(1)) {  // in flight before the reset took effect
        log += Narrow(line);
    }
    for (int s = 2; s <= 4; ++s) {
        for (const auto& line : NoFixSecond(s)) {
            log += Narrow(line);
        }
    }
    for (const auto& line : FixSecond(5)) {
        log += Narrow(line);
    }
    log += "# 12:00:06.020 sent Hot reset (u-blox): B5 62 06 04 04 00 00 00 02 00 10 68\n";
    for (int s = 7; s <= 8; ++s) {
        for (const auto& line : NoFixSecond(s)) {
            log += Narrow(line);
        }
    }
    return log;
}

class DecodeResetsTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string folder = MakeTempFolder("decode");
        path = folder + "/resets.log";
        std::ofstream(path) << LogWithTwoResets();
    }
    std::string path;
};

TEST_F(DecodeResetsTest, TtffPrintsOneJsonLinePerReset) {
    int status = 0;
    const std::string out = RunCommand(std::string(QUENVAR_DECODE_PROGRAM) + " --ttff " + path, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(out,
              "{\"reset\":\"Cold\",\"family\":\"SiRF\",\"time\":\"12:00:00.500\",\"result\":\"fixed\","
              "\"rmc_count\":5,\"receiver_ttff_s\":3.000,\"used\":7,\"in_view\":3,\"hdop\":1.30,"
              "\"latitude\":48.1173000,\"longitude\":11.5167000,\"reason\":\"\"}\n"
              "{\"reset\":\"Hot\",\"family\":\"u-blox\",\"time\":\"12:00:06.020\",\"result\":\"stopped\","
              "\"rmc_count\":2,\"receiver_ttff_s\":null,\"used\":null,\"in_view\":null,\"hdop\":null,"
              "\"latitude\":null,\"longitude\":null,\"reason\":\"the log ends before a fix\"}\n");
}

TEST_F(DecodeResetsTest, SummaryListsTheResetsBesideTheCounts) {
    int status = 0;
    const std::string out =
        RunCommand(std::string(QUENVAR_DECODE_PROGRAM) + " --summary " + path, &status);
    ASSERT_EQ(status, 0);
    const std::string script =
        "import json,sys; d=json.loads(sys.stdin.read()); "
        "print(d['rmc'], [(r['reset'], r['rmc_count'], r['receiver_ttff_s']) for r in d['resets']])";
    const std::string parsed = RunCommand("printf '%s' '" + out + "' | python3 -c \"" + script + "\"", &status);
    EXPECT_EQ(parsed, "8 [('Cold', 5, 3.0), ('Hot', 2, None)]\n") << out;
}

// A log where the user typed a fixed RMC as a command while the receiver was
// still without a fix: the receiver fixes 3 s after the reset, and the typed
// sentence, which was never received, neither fixes nor counts.
TEST(DecodeTypedCommandTest, ASentenceTypedAsACommandIsNotDecoded) {
    std::string log;
    log += "# 12:00:00.500 sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";
    for (int s = 1; s <= 3; ++s) {
        for (const auto& line : NoFixSecond(s)) {
            log += Narrow(line);
        }
        if (s == 1) {
            log += "# 12:00:01.700 sent Command: " + Narrow(FixSecond(1).back());
        }
    }
    for (const auto& line : FixSecond(4)) {
        log += Narrow(line);
    }
    const std::string path = MakeTempFolder("typed") + "/typed.log";
    std::ofstream(path) << log;
    const std::string decode = std::string(QUENVAR_DECODE_PROGRAM) + " ";
    int status = 0;
    const std::string ttff = RunCommand(decode + "--ttff " + path, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(ttff.find("\"result\":\"fixed\",\"rmc_count\":4,\"receiver_ttff_s\":3.000"),
              std::string::npos)
        << ttff;
    for (const char* chunk : {"1", "1024"}) {
        const std::string summary =
            RunCommand(decode + "--chunk " + chunk + " --summary " + path, &status);
        ASSERT_EQ(status, 0);
        EXPECT_NE(summary.find("\"rmc\":4,"), std::string::npos) << summary;
        EXPECT_NE(summary.find("\"lines\":16,"), std::string::npos) << summary;
        const std::string raw = RunCommand(decode + "--chunk " + chunk + " --raw " + path, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(raw.find("120001.000,A"), std::string::npos) << raw;
        EXPECT_EQ(raw.find("PSRF104"), std::string::npos) << raw;
    }
}

// A marker line is known by its start, whatever its length: a fixed RMC at
// the end of a typed text longer than a marker line holds is not received.
TEST(DecodeTypedCommandTest, ALongTypedCommandIsStillNoReceivedSentence) {
    std::string log;
    log += "# 12:00:00.500 sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";
    for (const auto& line : NoFixSecond(1)) {
        log += Narrow(line);
    }
    log += "# 12:00:01.700 sent Command: $PX," + std::string(4100, 'x') + "," +
           Narrow(FixSecond(1).back());
    for (const auto& line : NoFixSecond(2)) {
        log += Narrow(line);
    }
    const std::string path = MakeTempFolder("longtyped") + "/typed.log";
    std::ofstream(path) << log;
    for (const char* chunk : {"1", "1024"}) {
        int status = 0;
        const std::string ttff = RunCommand(
            std::string(QUENVAR_DECODE_PROGRAM) + " --chunk " + chunk + " --ttff " + path, &status);
        ASSERT_EQ(status, 0);
        EXPECT_NE(ttff.find("\"result\":\"stopped\",\"rmc_count\":2,"), std::string::npos)
            << ttff;
    }
}

// A log as the window starts it: its first line says what it holds. It is
// no receiver byte (the "$" of a version text in it is framed as nothing),
// and the summary reports it.
TEST(DecodeLogHeaderTest, TheFirstLineIsSkippedAndReported) {
    const std::string text =
        "2026-12-25 10:55:08 Quenvar 0.1.0 COM2 /dev/ttyUSB0 9600 baud, MediaTek (detected) "
        "$PMTK705,AXN_2.10";
    std::string log = "# " + text + "\r\n";
    for (const auto& line : NoFixSecond(1)) {
        log += Narrow(line);
    }
    const std::string folder = MakeTempFolder("header");
    std::ofstream(folder + "/header.log") << log;
    std::ofstream(folder + "/plain.log") << log.substr(log.find('\n') + 1);
    int status = 0;
    const std::string decode = std::string(QUENVAR_DECODE_PROGRAM) + " --summary ";
    const std::string with = RunCommand(decode + folder + "/header.log", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(with.find("\"lines\":4,\"checksumFailures\":0,"), std::string::npos) << with;
    EXPECT_NE(with.find("\"log\":\"" + text + "\","), std::string::npos) << with;
    EXPECT_EQ(JsonCheck(with), "") << with;
    const std::string without = RunCommand(decode + folder + "/plain.log", &status);
    EXPECT_NE(without.find("\"log\":null,"), std::string::npos) << without;
    // Apart from the line itself and its bytes, the same summary.
    const std::size_t bytes = log.find('\n') + 1;
    std::string expected = without;
    expected.replace(expected.find("\"log\":null"), 10, "\"log\":\"" + text + "\"");
    const std::string count = "\"bytes\":" + std::to_string(log.size() - bytes);
    expected.replace(expected.find(count), count.size(), "\"bytes\":" + std::to_string(log.size()));
    EXPECT_EQ(with, expected);
}

TEST(ResetMarkerTest, OnlyMarkerLinesOfAResetAreTaken) {
    struct Case {
        const char* line;
        bool marker;
    };
    const Case cases[] = {
        {"# 12:00:00.500 sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A\n", true},
        {"# 23:59:59.999 sent Factory reset (MediaTek): $PMTK104*37\n", true},
        {"# 12:00:00.500 sent version query (SiRF): $PSRF125*21\n", false},
        {"# 12:00:00.500 sent Tepid reset (SiRF): x\n", false},
        {"# 12:00 sent Cold reset (SiRF): x\n", false},
        {"$GPRMC,120000.000,V,,,,,,,010624,,,N*40\n", false},
    };
    const std::string folder = MakeTempFolder("markers");
    for (const Case& c : cases) {
        const std::string path = folder + "/one.log";
        std::ofstream(path, std::ios::trunc) << c.line;
        int status = 0;
        const std::string out =
            RunCommand(std::string(QUENVAR_DECODE_PROGRAM) + " --ttff " + path, &status);
        EXPECT_EQ(!out.empty(), c.marker) << c.line;
    }
}

// A marker with bytes that are not UTF-8 and a receiver that reports an HDOP
// of 1e999: --ttff and --summary write strict JSON, the HDOP null.
TEST(DecodeResetsJsonTest, OverflowedHdopAndLatin1MarkerStayStrictJson) {
    std::string log = "# 12:00:00.500 sent Cold reset (Si\xe9RF\x80): $PSRF104,0,0,0,96000,0,0,12,4*1A\n";
    for (const auto& line : NoFixSecond(1)) {
        log += Narrow(line);
    }
    for (const auto& line : FixSecond(2)) {
        std::string text = Narrow(line);
        if (text.find("GSA") != std::string::npos || text.find("GGA") != std::string::npos) {
            text = Narrow(Nmea(text.substr(1, text.find('*') - 1).replace(
                text.find(",1.3,") - 1, 5, ",1e999,")));
        }
        log += text;
    }
    const std::string path = MakeTempFolder("decode-json") + "/latin1.log";
    std::ofstream(path, std::ios::binary) << log;
    for (const char* option : {"--ttff", "--summary"}) {
        int status = 0;
        const std::string out =
            RunCommand(std::string(QUENVAR_DECODE_PROGRAM) + " " + option + " " + path, &status);
        ASSERT_EQ(status, 0) << option;
        EXPECT_EQ(JsonCheck(out), "") << option << ": " << out;
        EXPECT_NE(out.find("\"family\":\"Si\\u00e9RF\\u0080\""), std::string::npos) << out;
        EXPECT_NE(out.find("\"result\":\"fixed\""), std::string::npos) << out;
        EXPECT_NE(out.find("\"hdop\":null"), std::string::npos) << out;
    }
}

}  // namespace
