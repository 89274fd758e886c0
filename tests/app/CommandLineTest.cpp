// The launcher's option parsing.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CCommandLine.h"

namespace {

// One command line and what the parser should make of it. The defaults let a refused case stop
// after ok, since its other fields are not compared.
struct ParseCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<std::string> args;  // after the program name
    bool ok;
    std::vector<std::string> ports = {};
    bool simulate = false, listPorts = false, help = false, version = false;
    int testSeconds = 0;
    // Arguments the launcher does not use itself but keeps for the toolkit, without the program
    // name and the closing null.
    std::vector<std::string> rest = {};  // after the program name
};

// Test names show the case's name, not its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

// Runs once per ParseCase: builds an argv, parses it and compares each result the case describes.
TEST_P(CommandLineTest, Parses) {
    const ParseCase& pc = GetParam();
    std::vector<std::string> storage = {"quenvar"};
    storage.insert(storage.end(), pc.args.begin(), pc.args.end());
    // Pointers are taken only once storage is complete; adding a string later could move the
    // others and leave argv dangling.
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    CCommandLine cl;
    // Stops here on a mismatch, since the checks below mean nothing if the outcome is already
    // wrong.
    ASSERT_EQ(cl.Parse(static_cast<int>(argv.size()), argv.data()), pc.ok) << cl.Error();
    // A refused command line must explain itself; the other members are left unchecked.
    if (!pc.ok) {
        EXPECT_FALSE(cl.Error().empty());
        return;
    }
    EXPECT_EQ(cl.m_ports, pc.ports);
    EXPECT_EQ(cl.m_bSimulate, pc.simulate);
    EXPECT_EQ(cl.m_bListPorts, pc.listPorts);
    EXPECT_EQ(cl.m_bHelp, pc.help);
    EXPECT_EQ(cl.m_bVersion, pc.version);
    EXPECT_EQ(cl.m_nTestUntilFixSeconds, pc.testSeconds);
    // Two more than expected, for the program name in front and the null at the end: four kept
    // toolkit arguments make six entries. An assertion, because the loop below indexes m_rest.
    ASSERT_EQ(cl.m_rest.size(), pc.rest.size() + 2);
    EXPECT_STREQ(cl.m_rest.front(), "quenvar");
    for (std::size_t i = 0; i < pc.rest.size(); ++i) {
        // The expected side is a std::string, so this compares the characters and not the
        // pointers.
        EXPECT_EQ(cl.m_rest[i + 1], pc.rest[i]);
    }
    EXPECT_EQ(cl.m_rest.back(), nullptr);
}

// The accepted cases spell out every field, the refused ones only the arguments. A port's value
// contains "=" itself, so "--port=COM2=/dev/ttyACM0" must be split at the first one only. In the
// stray word cases the word before "extra" is an option's value, or the option takes none, so
// "extra" belongs to nothing.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        ParseCase{"None", {}, true, {}, false, false, false, false, 0, {}},
        ParseCase{"PortsInOrderBothForms",
                  {"--port", "COM7=/dev/ttyUSB0", "--port=COM2=/dev/ttyACM0"},
                  true,
                  {"COM7=/dev/ttyUSB0", "COM2=/dev/ttyACM0"},
                  false,
                  false,
                  false,
                  false,
                  0,
                  {}},
        ParseCase{"AllFlags",
                  {"--simulate", "--list-ports", "--help", "--version"},
                  true,
                  {},
                  true,
                  true,
                  true,
                  true,
                  0,
                  {}},
        ParseCase{"ToolkitOptionsKept",
                  {"-platform", "offscreen", "--simulate", "-style", "fusion"},
                  true,
                  {},
                  true,
                  false,
                  false,
                  false,
                  0,
                  {"-platform", "offscreen", "-style", "fusion"}},
        ParseCase{
            "TestHook", {"--test-until-fix", "45"}, true, {}, false, false, false, false, 45, {}},
        ParseCase{"TestHookEqualsForm",
                  {"--test-until-fix=3"},
                  true,
                  {},
                  false,
                  false,
                  false,
                  false,
                  3,
                  {}},
        ParseCase{"PortWithoutValue", {"--port"}, false},
        ParseCase{"PortEmptyValue", {"--port="}, false},
        ParseCase{"UnknownOption", {"--simulated"}, false},
        ParseCase{"TestHookNotANumber", {"--test-until-fix", "5s"}, false},
        ParseCase{"TestHookZero", {"--test-until-fix", "0"}, false},
        ParseCase{"TestHookWithoutValue", {"--test-until-fix"}, false},
        ParseCase{"TestLog",
                  {"--test-log", "--test-until-fix", "3"},
                  true,
                  {},
                  false,
                  false,
                  false,
                  false,
                  3,
                  {}},
        ParseCase{"TestLogWithoutTestHook", {"--test-log"}, false},
        ParseCase{"StrayWord", {"extra"}, false},
        ParseCase{"StrayWordAfterAPortsValue", {"--port", "COM5=/dev/ttyUSB0", "extra"}, false},
        ParseCase{"StrayWordWithListPorts", {"--list-ports", "extra"}, false},
        ParseCase{"StrayWordAfterAToolkitOptionsValue", {"-style", "fusion", "extra"}, false},
        ParseCase{"LoneDash", {"-"}, false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Checks that leaving an option out stays distinguishable from giving it as "auto".
TEST(CommandLineReceiver, FamilyAndSpeed) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        // True for "--receiver auto" as well, where receiver is empty just as it is without the
        // option.
        bool receiverGiven;
        std::optional<ReceiverFamily> receiver;
        // -1 when no speed was given, 0 for "auto", else the speed itself.
        int baud;
    };
    // In the refused rows the values after ok are placeholders that no check reads.
    const Case cases[] = {
        {{}, true, false, std::nullopt, -1},
        {{"--receiver", "mtk"}, true, true, ReceiverFamily::MediaTek, -1},
        {{"--receiver=ublox", "--baud=38400"}, true, true, ReceiverFamily::Ublox, 38400},
        {{"--receiver", "auto"}, true, true, std::nullopt, -1},
        {{"--receiver", "sirf", "--baud", "auto"}, true, true, ReceiverFamily::Sirf, 0},
        {{"--baud", "921600"}, true, false, std::nullopt, 921600},
        {{"--receiver", "garmin"}, false, false, std::nullopt, -1},
        {{"--receiver"}, false, false, std::nullopt, -1},
        {{"--baud", "12345"}, false, false, std::nullopt, -1},
        {{"--baud", "9600x"}, false, false, std::nullopt, -1},
        {{"--baud"}, false, false, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"quenvar"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : storage) {
            argv.push_back(a.data());
        }
        CCommandLine cl;
        // The rows have no names, so a failure shows the arguments instead.
        const std::string legend = ::testing::PrintToString(c.args);
        // A wrong outcome ends the whole test, and the rows after it do not run.
        ASSERT_EQ(cl.Parse(static_cast<int>(argv.size()), argv.data()), c.ok) << legend;
        if (c.ok) {
            EXPECT_EQ(cl.m_bReceiverGiven, c.receiverGiven) << legend;
            EXPECT_EQ(cl.m_receiver, c.receiver) << legend;
            EXPECT_EQ(cl.m_nBaud, c.baud) << legend;
        } else {
            EXPECT_FALSE(cl.Error().empty());
        }
    }
}

// Takes two or three numbers: without an altitude the reference still counts, with its third field
// empty.
TEST(CommandLineReference, APointOrAnError) {
    struct Case {
        std::vector<std::string> args;
        std::optional<AccuracyReference> reference;  // none: refused
    };
    // The second row has a negative latitude in the "=" form. Of the refused rows, one lacks a
    // longitude, one has a latitude above 90 and one has no value.
    const Case cases[] = {
        {{"--reference-position", "48.1173,11.5167,545.4"}, AccuracyReference{48.1173, 11.5167, 545.4}},
        {{"--reference-position=-45.5,170.25"}, AccuracyReference{-45.5, 170.25, std::nullopt}},
        {{"--reference-position", "48.1173"}, std::nullopt},
        {{"--reference-position", "91,0,0"}, std::nullopt},
        {{"--reference-position"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"quenvar"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : storage) {
            argv.push_back(a.data());
        }
        CCommandLine cl;
        const std::string legend = ::testing::PrintToString(c.args);
        // Whether a row expects success follows from its reference, so no separate flag is needed.
        ASSERT_EQ(cl.Parse(static_cast<int>(argv.size()), argv.data()), c.reference.has_value())
            << legend;
        // Also runs for the refused rows, where it checks that a failed parse leaves no reference
        // behind.
        EXPECT_EQ(cl.m_reference, c.reference) << legend;
    }
}

// Searches for each option together with its placeholder, so rewording "SECONDS" or "FAMILY" in
// the usage text means changing it here too.
TEST(CommandLineUsage, NamesEveryOption) {
    const std::string usage = CCommandLine::Usage();
    for (const char* option : {"--port COMn=PATH", "--simulate", "--sim-option ARG", "--list-ports",
                               "--help", "--version", "--test-until-fix SECONDS", "--test-log", "--receiver FAMILY",
                               "--baud N", "--reference-position LAT,LON[,ALT]"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace

namespace {

// --sim-option: each one argument for the simulator, in order, in both forms.
TEST(CommandLineSimOptions, PassedOnInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        std::vector<std::string> simOptions;
    };
    // In the first row "--nmea" follows a bare --sim-option, so it is taken as that option's value
    // although it starts with dashes. The refused rows cover a missing --simulate, a missing value
    // and an empty one.
    const Case cases[] = {
        {"both forms, in order",
         {"--simulate", "--sim-option=--gnss=gps,glonass", "--sim-option", "--nmea", "--sim-option",
          "4.11"},
         true,
         {"--gnss=gps,glonass", "--nmea", "4.11"}},
        {"none", {"--simulate"}, true, {}},
        {"without --simulate", {"--sim-option=--gnss=gps"}, false, {}},
        {"without a value", {"--simulate", "--sim-option"}, false, {}},
        {"empty", {"--simulate", "--sim-option="}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"quenvar"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) {
            argv.push_back(s.data());
        }
        CCommandLine cl;
        // Not an assertion, so the remaining rows still run after a mismatch.
        EXPECT_EQ(cl.Parse(static_cast<int>(argv.size()), argv.data()), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(cl.m_simOptions, c.simOptions) << c.name;
            // The two entries are the program name and the closing null.
            EXPECT_EQ(cl.m_rest.size(), 2u) << c.name << ": nothing left for the toolkit";
        } else {
            // The message must name the option, so a refusal for some unrelated reason does not
            // pass.
            EXPECT_NE(cl.Error().find("--sim-option"), std::string::npos) << c.name;
        }
    }
}

}  // namespace
