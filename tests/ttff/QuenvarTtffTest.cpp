#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "TtffTestSupport.h"
#include "tests/platform/PtyPair.h"

namespace {

// The simulator's clock runs this many times faster than the wall clock.
constexpr double kSpeed = 100.0;
// Its cold start fixes 38 to 42 receiver seconds after the reset (as its help
// says); the reset takes effect with the next receiver second, so the wall
// clock sees 37 to 42 seconds scaled by the speed. Below that a run is wrong
// (a stale fix, a hot start); above it a busy machine may delay the
// simulator's seconds, so the upper bound allows more.
constexpr double kColdFirst = 37.0;
constexpr double kColdLast = 42.0;
constexpr double kSlack = 0.05;       // wall seconds
constexpr double kSlackLate = 0.15;   // wall seconds
// Where the receiver's own TTFF (receiver_ttff_s, its clock) shows the cold
// range, the wall clock's upper bound has only to show that the run was timed
// from its own reset to the fix: timed from the run before's reset it would
// be longer by that run's TTFF and the pause, at least 0.42 s more. Under it,
// a busy or two-processor machine (sanitizers, other builds) wakes the tool
// or the simulator late by a few tenths of a second.
constexpr double kWallLate = 0.35;    // wall seconds

// The CSV's columns: those of old and what was tested.
constexpr std::size_t kCsvColumns = 27;

std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows = ParseCsv(ReadFile(path));
    if (!rows.empty()) {
        rows.erase(rows.begin());  // the header
    }
    return rows;
}

class QuenvarTtffTest : public testing::Test {
protected:
    void SetUp() override {
        folder = MakeTempFolder("ttff");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        for (const int pid : sims) {
            kill(pid, SIGTERM);
            WaitExit(pid, 10.0);
        }
    }
    // A simulated receiver behind a link in the test folder.
    std::string StartSim(const std::string& name, std::vector<std::string> extra = {}) {
        const std::string link = folder + "/" + name;
        std::vector<std::string> argv = {QUENVAR_SIM_PROGRAM, "--speed", std::to_string(kSpeed),
                                         "--seed", std::to_string(sims.size() + 7), "--link", link};
        argv.insert(argv.end(), extra.begin(), extra.end());
        sims.push_back(Spawn(argv, folder + "/" + name + ".out").pid);
        EXPECT_TRUE(WaitUntil([&] { return FileExists(link); })) << "no simulator at " << link;
        return link;
    }
    std::vector<std::string> Ttff(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {QUENVAR_TTFF_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    std::vector<std::string> Env() {
        return {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/.config"};
    }

    std::string folder;
    std::vector<int> sims;
};

TEST_F(QuenvarTtffTest, TwoReceiversSideBySideGiveColdTtffsOfTheSimulatorsModel) {
    const std::string a = StartSim("gps-a");
    const std::string b = StartSim("gps-b");
    const std::string csv = folder + "/runs.csv";
    const std::string json = folder + "/runs.json";
    const Background tool =
        Spawn(Ttff({"--port", a, "--port", b, "--reset", "cold", "--runs", "3", "--timeout", "5",
                    "--pause", "0.1", "--csv", csv, "--json", json}),
              folder + "/tool.out", Env());
    ASSERT_EQ(WaitExit(tool.pid, 60.0), 0) << ReadFile(tool.outputPath);
    const auto rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), 6u) << ReadFile(csv);
    int fromA = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), kCsvColumns);
        fromA += row[0] == a ? 1 : 0;
        EXPECT_EQ(row[3], "Cold");
        EXPECT_EQ(row[4], "fixed");
        const double wall = std::stod(row[5]);
        EXPECT_GE(wall, kColdFirst / kSpeed - kSlack) << row[0] << " run " << row[1];
        EXPECT_LE(wall, kColdLast / kSpeed + kSlackLate) << row[0] << " run " << row[1];
        const double receiver = std::stod(row[6]);
        EXPECT_GE(receiver, 37.0);
        EXPECT_LE(receiver, 41.0);
        // The window title's count, which starts again 0.5 s after the reset:
        // 50 receiver seconds here, after the fix, so the first RMC counted
        // brings it.
        EXPECT_EQ(row[7], "1");
    }
    EXPECT_EQ(fromA, 3);
    const std::string out = ReadFile(tool.outputPath);
    EXPECT_NE(out.find(a + ": 3 runs, 3 fixed, 0 timeouts, 0 failed, 0 stopped"), std::string::npos)
        << out;
    EXPECT_NE(out.find(b + ": 3 runs, 3 fixed"), std::string::npos) << out;
    EXPECT_NE(out.find("all ports: 6 runs, 6 fixed"), std::string::npos) << out;
    int status = 0;
    const std::string parsed = RunCommand(
        "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "print(len(d['campaigns']), d['combined']['fixed'], [c['summary']['fixed'] for c in d['campaigns']])\" " +
            json,
        &status);
    EXPECT_EQ(parsed, "2 6 [3, 3]\n");
}

TEST_F(QuenvarTtffTest, AReceiverThatNeverFixesTimesOutAndTheCampaignGoesOn) {
    const std::string port = StartSim("gps-masked", {"--mask", "90"});
    const std::string csv = folder + "/masked.csv";
    const Background tool = Spawn(Ttff({"--port", port, "--reset", "cold", "--runs", "2",
                                        "--timeout", "0.3", "--pause", "0", "--csv", csv}),
                                  folder + "/tool.out", Env());
    EXPECT_EQ(WaitExit(tool.pid, 60.0), 1) << ReadFile(tool.outputPath);
    const auto rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), 2u) << ReadFile(csv);
    for (const auto& row : rows) {
        EXPECT_EQ(row[4], "timeout");
        EXPECT_EQ(row[13], "no fix within 0.3 s");
    }
    EXPECT_NE(ReadFile(tool.outputPath).find("2 runs, 0 fixed, 2 timeouts"), std::string::npos);
}

TEST_F(QuenvarTtffTest, UnpluggedMidRunFailsThatRunAndTheNextStartsWhenTheDeviceIsBack) {
    // Gone at receiver second 20 (within the first cold run), back 20 s later.
    // The family is named, so the first reset goes out at once (no identify
    // queries first).
    const std::string port = StartSim("gps-unplug", {"--unplug-at", "20", "--unplug-for", "20"});
    const std::string csv = folder + "/unplug.csv";
    const Background tool = Spawn(Ttff({"--port", port, "--receiver", "sirf", "--reset", "cold",
                                        "--runs", "2", "--timeout", "5", "--pause", "0", "--csv",
                                        csv}),
                                  folder + "/tool.out", Env());
    EXPECT_EQ(WaitExit(tool.pid, 60.0), 1) << ReadFile(tool.outputPath);
    const auto rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), 2u) << ReadFile(csv);
    EXPECT_EQ(rows[0][4], "failed");
    EXPECT_EQ(rows[0][13], "device gone: " + port);
    EXPECT_EQ(rows[1][4], "fixed");
    EXPECT_GE(std::stod(rows[1][5]), kColdFirst / kSpeed - kSlack);
}

TEST_F(QuenvarTtffTest, ADeviceThatStaysAwayEndsTheCampaignWithAClearMessage) {
    const std::string port = StartSim("gps-gone", {"--unplug-at", "10", "--unplug-for", "500"});
    const std::string csv = folder + "/gone.csv";
    const Background tool = Spawn(Ttff({"--port", port, "--receiver", "sirf", "--reset", "cold",
                                        "--runs", "3", "--timeout", "1", "--pause", "0", "--csv",
                                        csv}),
                                  folder + "/tool.out", Env());
    EXPECT_EQ(WaitExit(tool.pid, 60.0), 1);
    const std::string out = ReadFile(tool.outputPath);
    EXPECT_NE(out.find(port + " campaign the port did not come back within 1 s"), std::string::npos)
        << out;
    EXPECT_EQ(CsvRows(csv).size(), 1u);
}

TEST_F(QuenvarTtffTest, KilledMidCampaignLeavesEveryFinishedRunInTheCsv) {
    const std::string port = StartSim("gps-kill");
    const std::string csv = folder + "/kill.csv";
    const Background tool = Spawn(Ttff({"--port", port, "--reset", "hot", "--runs", "1000",
                                        "--timeout", "5", "--pause", "0", "--csv", csv}),
                                  folder + "/tool.out", Env());
    ASSERT_TRUE(WaitUntil([&] { return CsvRows(csv).size() >= 3; })) << ReadFile(csv);
    kill(tool.pid, SIGKILL);
    EXPECT_EQ(WaitExit(tool.pid, 10.0), -1);
    // Every run the tool reported finished is in the file, each line whole.
    std::istringstream out(ReadFile(tool.outputPath));
    int reported = 0;
    for (std::string line; std::getline(out, line);) {
        reported += line.find(" fixed ") != std::string::npos ? 1 : 0;
    }
    const std::string text = ReadFile(csv);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "a line half written";
    const auto rows = CsvRows(csv);
    EXPECT_GE(static_cast<int>(rows.size()), reported);
    for (const auto& row : rows) {
        EXPECT_EQ(row.size(), kCsvColumns);
        EXPECT_EQ(row[4], "fixed");
    }
}

TEST_F(QuenvarTtffTest, SigintRecordsTheOpenRunAsStoppedAndCompletesTheFiles) {
    const std::string port = StartSim("gps-int", {"--mask", "90"});
    const std::string csv = folder + "/int.csv";
    const std::string json = folder + "/int.json";
    const Background tool = Spawn(Ttff({"--port", port, "--receiver", "sirf", "--reset", "cold",
                                        "--runs", "5", "--timeout", "300", "--csv", csv, "--json",
                                        json}),
                                  folder + "/tool.out", Env());
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(tool.outputPath).find("writing") != std::string::npos; }));
    kill(tool.pid, SIGINT);
    EXPECT_EQ(WaitExit(tool.pid, 30.0), 1);
    const auto rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][4], "stopped");
    EXPECT_EQ(rows[0][13], "stopped by a signal");
    int status = 0;
    const std::string parsed = RunCommand(
        "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); c=d['campaigns'][0]; "
        "print(c['summary']['stopped'], c['end'])\" " + json, &status);
    EXPECT_EQ(parsed, "1 stopped by a signal after 1 of 5 runs\n");
}

// A receiver that sends XOFF and never XON at 38400 baud (where the port's
// timeouts are 0): the reset's write gives up instead of waiting for good,
// and SIGINT ends the tool with the files complete.
TEST_F(QuenvarTtffTest, AReceiverHoldingXoffAtHighSpeedNeitherHangsTheResetNorSigint) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    pty.CloseSlave();
    const std::string csv = folder + "/xoff.csv";
    const Background tool =
        Spawn(Ttff({"--port", pty.Path(), "--baud", "38400", "--reset", "cold", "--runs", "3",
                    "--timeout", "300", "--csv", csv}),
              folder + "/tool.out", Env());
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(tool.outputPath).find("writing") != std::string::npos; }));
    // The identify queries go out at once; the reset waits for the family,
    // 2 s, and then meets the XOFF.
    ASSERT_TRUE(pty.WriteMaster("\x13"));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    kill(tool.pid, SIGINT);
    EXPECT_EQ(WaitExit(tool.pid, 10.0), 1) << ReadFile(tool.outputPath);
    EXPECT_FALSE(CsvRows(csv).empty()) << ReadFile(tool.outputPath);
}

// SIGHUP (the terminal closed) and SIGTERM end the tool as SIGINT does: the
// open run recorded as stopped, the JSON written.
TEST_F(QuenvarTtffTest, SighupAndSigtermEndTheCampaignAsSigintDoes) {
    const std::string port = StartSim("gps-hup", {"--mask", "90"});
    for (const int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string csv = folder + "/hup" + std::to_string(signal) + ".csv";
        const std::string json = folder + "/hup" + std::to_string(signal) + ".json";
        const Background tool =
            Spawn(Ttff({"--port", port, "--receiver", "sirf", "--reset", "cold", "--runs", "5",
                        "--timeout", "300", "--csv", csv, "--json", json}),
                  folder + "/tool" + std::to_string(signal) + ".out", Env());
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(tool.outputPath).find("writing") != std::string::npos; }));
        kill(tool.pid, signal);
        EXPECT_EQ(WaitExit(tool.pid, 30.0), 1);
        const auto rows = CsvRows(csv);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][13], "stopped by a signal");
        EXPECT_NE(ReadFile(json).find("\"end\":\"stopped by a signal after 1 of 5 runs\""),
                  std::string::npos)
            << ReadFile(json);
        // The stopped run's satellites as last seen since the reset: none
        // used under the mask, and those its GSV lists in view (without an
        // SNR) when one came before the signal; unknown counts read "-",
        // never -1.
        const std::string out = ReadFile(tool.outputPath);
        EXPECT_TRUE(std::regex_search(out, std::regex(R"( Cold stopped - - \d+ (-|0)/(-|\d+) )"))) << out;
        EXPECT_EQ(out.find("-1/-1"), std::string::npos) << out;
    }
}

// Standard output closed early (`quenvar-ttff ... | head -1`): the progress
// output ends, the campaign goes on to its end and writes its files.
TEST_F(QuenvarTtffTest, AClosedStandardOutputEndsTheProgressOutputNotTheCampaign) {
    const std::string port = StartSim("gps-pipe", {"--mask", "90"});
    const std::string csv = folder + "/pipe.csv";
    const std::string json = folder + "/pipe.json";
    const std::string command = std::string(QUENVAR_TTFF_PROGRAM) + " --port " + port +
                                " --receiver sirf --reset cold --runs 3 --timeout 0.2 --pause 0"
                                " --csv " + csv + " --json " + json;
    const Background tool =
        Spawn({"/bin/bash", "-c", command + " | head -1; exit ${PIPESTATUS[0]}"},
              folder + "/head.out", Env());
    EXPECT_EQ(WaitExit(tool.pid, 60.0), 1);  // three timeouts
    EXPECT_EQ(ReadFile(folder + "/head.out"), port + " SiRF (chosen), 9600 baud\n");
    EXPECT_EQ(CsvRows(csv).size(), 3u);
    EXPECT_NE(ReadFile(json).find("\"timeouts\":3"), std::string::npos) << ReadFile(json);
}

// A file-size limit (as a full disk): the write fails with EFBIG instead of
// SIGXFSZ killing the tool; the CSV keeps whole rows only and nothing after
// the failed write, the campaign goes on, no cut JSON is left, and the exit
// status says a result file failed.
TEST_F(QuenvarTtffTest, AFileSizeLimitStopsTheCsvAtAWholeRowAndTheStatusSaysSo) {
    const std::string port = StartSim("gps-full", {"--mask", "90"});
    const std::string csv = folder + "/full.csv";
    const std::string json = folder + "/full.json";
    const std::string command = "prlimit --fsize=1500 -- " + std::string(QUENVAR_TTFF_PROGRAM) +
                                " --port " + port +
                                " --receiver sirf --reset cold --runs 12 --timeout 0.2 --pause 0"
                                " --csv " + csv + " --json " + json;
    const Background tool =
        Spawn({"/bin/bash", "-c", command + " 2>&1 | cat; exit ${PIPESTATUS[0]}"},
              folder + "/full.out", Env());
    EXPECT_EQ(WaitExit(tool.pid, 60.0), 3) << ReadFile(tool.outputPath);
    const std::string out = ReadFile(tool.outputPath);
    EXPECT_NE(out.find("quenvar-ttff: " + csv + ": File too large; no more runs are written to it"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("12 runs, 0 fixed, 12 timeouts"), std::string::npos) << out;
    EXPECT_NE(out.find("quenvar-ttff: " + json + ": File too large"), std::string::npos) << out;

    const std::string text = ReadFile(csv);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "a row was cut";
    const auto rows = CsvRows(csv);
    EXPECT_GE(rows.size(), 1u);
    EXPECT_LT(rows.size(), 12u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].size(), kCsvColumns) << "row " << i;
        EXPECT_EQ(rows[i][1], std::to_string(i + 1));
    }
    EXPECT_FALSE(FileExists(json));
    int status = 0;
    const std::string left = RunCommand("ls " + folder + " | grep -c 'full.json'", &status);
    EXPECT_EQ(left, "0\n") << "a temporary file was left";
}

// Each way the tool used to die without its own end (SIGHUP, SIGPIPE from a
// closed standard output, SIGXFSZ from a file-size limit) now ends it as
// SIGINT does: the port gets back the settings it had before the tool opened
// it, and the exclusive flag is off.
TEST_F(QuenvarTtffTest, EveryEndGivesThePortBackAsItWas) {
    struct Case {
        const char* legend;
        const char* shell;  // around the tool's command, "%s"; empty: run as it is
        int signal;         // sent once the campaign writes; 0: none
        int status;
    };
    const Case cases[] = {
        {"SIGHUP", "", SIGHUP, 1},
        {"a closed standard output", "%s | head -1; exit ${PIPESTATUS[0]}", 0, 1},
        {"a file-size limit", "prlimit --fsize=1500 -- %s; exit $?", 0, 3},
    };
    const std::string port = StartSim("gps-restore", {"--mask", "90"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << port;
        termios known{};
        ASSERT_EQ(tcgetattr(fd, &known), 0);
        known.c_iflag = ICRNL;
        known.c_oflag = OPOST | ONLCR;
        known.c_cflag = CS8 | CREAD | CLOCAL;  // a pseudo-terminal keeps no other size or parity
        known.c_lflag = ICANON;
        cfsetispeed(&known, B4800);
        cfsetospeed(&known, B4800);
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &known), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(fd, &before), 0);

        const std::string name = folder + "/restore" + std::to_string(&c - cases);
        const std::vector<std::string> args =
            Ttff({"--port", port, "--receiver", "sirf", "--reset", "cold", "--runs", "8",
                  "--timeout", c.signal ? "300" : "0.2", "--pause", "0", "--csv", name + ".csv",
                  "--json", name + ".json"});
        std::vector<std::string> argv = args;
        if (*c.shell) {
            std::string command;
            for (const std::string& a : args) {
                command += (command.empty() ? "" : " ") + a;
            }
            char line[1024];
            std::snprintf(line, sizeof line, c.shell, command.c_str());
            argv = {"/bin/bash", "-c", line};
        }
        const Background tool = Spawn(argv, name + ".out", Env());
        if (c.signal) {
            ASSERT_TRUE(WaitUntil(
                [&] { return ReadFile(tool.outputPath).find("writing") != std::string::npos; }));
            kill(tool.pid, c.signal);
        }
        EXPECT_EQ(WaitExit(tool.pid, 30.0), c.status) << ReadFile(tool.outputPath);

        termios after{};
        ASSERT_EQ(tcgetattr(fd, &after), 0);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(cfgetospeed(&after), B4800);
        int exclusive = -1;
        ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0) << "the exclusive flag was left on the port";
        close(fd);
    }
}

// Each family's simulated receiver, found out by the tool or named to it:
// the family's own cold reset is sent, so every run fixes in the cold range.
struct FamilyCase {
    const char* legend;
    std::vector<std::string> simArgs;
    std::vector<std::string> toolArgs;
    const char* note;  // what the tool reports before its first reset
};

class QuenvarTtffFamilyTest : public QuenvarTtffTest,
                              public testing::WithParamInterface<FamilyCase> {};

TEST_P(QuenvarTtffFamilyTest, ColdResetsOfTheReceiversOwnFamilyFixInTheColdRange) {
    const FamilyCase& c = GetParam();
    const std::string port = StartSim("gps", c.simArgs);
    const std::string csv = folder + "/family.csv";
    std::vector<std::string> args = {"--port", port, "--reset", "cold", "--runs", "2",
                                     "--timeout", "5", "--pause", "0.1", "--csv", csv};
    args.insert(args.end(), c.toolArgs.begin(), c.toolArgs.end());
    const Background tool = Spawn(Ttff(args), folder + "/tool.out", Env());
    ASSERT_EQ(WaitExit(tool.pid, 60.0), 0) << c.legend << "\n" << ReadFile(tool.outputPath);
    const std::string out = ReadFile(tool.outputPath);
    EXPECT_NE(out.find(port + " " + c.note), std::string::npos) << c.legend << "\n" << out;
    const auto rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), 2u) << ReadFile(csv);
    for (const auto& row : rows) {
        EXPECT_EQ(row[4], "fixed") << c.legend;
        EXPECT_GE(std::stod(row[5]), kColdFirst / kSpeed - kSlack) << c.legend;
        EXPECT_LE(std::stod(row[5]), kColdLast / kSpeed + kWallLate) << c.legend;
        EXPECT_GE(std::stod(row[6]), 37.0) << c.legend;
        EXPECT_LE(std::stod(row[6]), 41.0) << c.legend;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuenvarTtffFamilyTest,
    testing::Values(
        FamilyCase{"MediaTek, detected", {"--family", "mtk"}, {}, "MediaTek (detected), 9600 baud"},
        FamilyCase{"u-blox, detected", {"--family", "ublox"}, {"--receiver", "auto"},
                   "u-blox (detected), 9600 baud"},
        FamilyCase{"MediaTek, chosen", {"--family", "mtk"}, {"--receiver", "mtk"},
                   "MediaTek (chosen), 9600 baud"},
        FamilyCase{"u-blox at 38400, speed and family found",
                   {"--family", "ublox", "--baud", "38400"}, {"--baud", "auto"},
                   "u-blox (detected), 38400 baud"},
        FamilyCase{"MediaTek at 115200, speed given", {"--family", "mtk", "--baud", "115200"},
                   {"--baud", "115200", "--receiver", "mtk"}, "MediaTek (chosen), 115200 baud"},
        FamilyCase{"SiRF without texts of its own", {}, {}, "SiRF assumed: not identified, 9600 baud"},
        FamilyCase{"u-blox sending UBX alone, speed and family found",
                   {"--family", "ublox", "--protocol", "ubx", "--baud", "38400"}, {"--baud", "auto"},
                   "u-blox (detected), 38400 baud"}),
    [](const testing::TestParamInfo<FamilyCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(QuenvarTtffTest, AnotherFamilysResetIsIgnoredAndTheRunTimesOut) {
    // A MediaTek receiver keeps its fix through a u-blox reset. The first run
    // may meet the receiver's own start (it powers up without a fix); by the
    // second it has its fix for certain.
    const std::string port = StartSim("gps-mtk", {"--family", "mtk"});
    const std::string csv = folder + "/wrong.csv";
    const Background tool =
        Spawn(Ttff({"--port", port, "--receiver", "ublox", "--reset", "cold", "--runs", "2",
                    "--timeout", "0.6", "--pause", "0", "--csv", csv}),
              folder + "/tool.out", Env());
    EXPECT_EQ(WaitExit(tool.pid, 60.0), 1) << ReadFile(tool.outputPath);
    const auto rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), 2u) << ReadFile(csv);
    EXPECT_EQ(rows[1][4], "timeout");
    EXPECT_NE(rows[1][13].find("reset not obeyed?"), std::string::npos) << rows[1][13];
}

TEST_F(QuenvarTtffTest, AReceiverThatIgnoresEveryResetStopsTheCampaignWithinSeconds) {
    // A MediaTek receiver that obeys no reset, not even its own family's.
    const std::string port = StartSim("gps-deaf", {"--family", "mtk", "--ignore-resets"});
    const std::string csv = folder + "/deaf.csv";
    const Background tool =
        Spawn(Ttff({"--port", port, "--reset", "cold", "--runs", "5", "--timeout", "300",
                    "--pause", "0", "--csv", csv}),
              folder + "/tool.out", Env());
    const double start = CTtffMeter::SteadySeconds();
    EXPECT_EQ(WaitExit(tool.pid, 30.0), 1) << ReadFile(tool.outputPath);
    EXPECT_LT(CTtffMeter::SteadySeconds() - start, 15.0);
    const std::string reason = "reset not obeyed (MediaTek command sent; the receiver kept its fix)";
    // The first run may meet the receiver's own start (it powers up without
    // a fix); the first reset it meets with its fix stops the campaign.
    const auto rows = CsvRows(csv);
    ASSERT_GE(rows.size(), 1u);
    ASSERT_LE(rows.size(), 2u) << ReadFile(csv);
    EXPECT_EQ(rows.back()[4], "failed");
    EXPECT_EQ(rows.back()[13], reason);
    const std::string out = ReadFile(tool.outputPath);
    EXPECT_NE(out.find(port + " campaign stopped after run " + std::to_string(rows.size()) +
                       " of 5: " + reason),
              std::string::npos)
        << out;
    // The summary names the receiver as the files do.
    EXPECT_NE(out.find(port + ": receiver " + port + " 9600 baud, MediaTek (detected) "),
              std::string::npos)
        << out;
}

// Gone at receiver second 100 (1 s in, while the receiver is being
// identified, before any reset): waited for as after a reset.
TEST_F(QuenvarTtffTest, ADeviceGoneBeforeTheFirstResetIsWaitedForAndTheCampaignRuns) {
    struct Case {
        const char* legend;
        const char* awaySeconds;  // receiver seconds
        int status;
        const char* said;  // a line of the output
        std::size_t rows;
    };
    const Case cases[] = {
        {"back after 1 s", "100", 0, " device gone before the first reset; waiting for it", 2},
        {"away for good", "50000", 1,
         " campaign not started: the port did not come back within 1.5 s", 0},
    };
    for (const Case& c : cases) {
        const std::string port =
            StartSim(std::string("gps-early-") + c.awaySeconds,
                     {"--unplug-at", "100", "--unplug-for", c.awaySeconds});
        const std::string csv = folder + "/early-" + c.awaySeconds + ".csv";
        const Background tool =
            Spawn(Ttff({"--port", port, "--reset", "hot", "--runs", "2", "--timeout", "1.5",
                        "--pause", "0", "--csv", csv}),
                  folder + "/early.out", Env());
        EXPECT_EQ(WaitExit(tool.pid, 60.0), c.status) << c.legend << ReadFile(tool.outputPath);
        const std::string out = ReadFile(tool.outputPath);
        EXPECT_NE(out.find(port + c.said), std::string::npos) << c.legend << "\n" << out;
        EXPECT_EQ(CsvRows(csv).size(), c.rows) << c.legend;
    }
}

TEST_F(QuenvarTtffTest, AReceiverAtAnotherSpeedIsSaidToBeSoNotBlamedForTheReset) {
    const std::string port = StartSim("gps-38400", {"--baud", "38400"});
    const std::string csv = folder + "/speed.csv";
    // Standard error with the output: the warning goes there.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    for (const std::string& word : Ttff({"--port", port, "--reset", "hot", "--runs", "1",
                                         "--timeout", "1", "--csv", csv})) {
        argv.push_back(word);
    }
    const Background tool = Spawn(argv, folder + "/tool.out", Env());
    EXPECT_EQ(WaitExit(tool.pid, 60.0), 1) << ReadFile(tool.outputPath);
    const std::string out = ReadFile(tool.outputPath);
    EXPECT_NE(out.find("quenvar-ttff: " + port +
                       ": no valid sentences at 9600 baud in 2 s (the wrong speed? try --baud "
                       "auto)"),
              std::string::npos)
        << out;
    const auto rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][13],
              "no fix within 1 s; no valid sentences came at 9600 baud, only noise (the wrong "
              "speed?)");
}

// No run made, no result file: neither the one named nor one in the
// documents folder; the port that did not open says why.
TEST_F(QuenvarTtffTest, APortThatDoesNotOpenLeavesNoResultFile) {
    const std::string missing = folder + "/no-such-port";
    const std::string csv = folder + "/none.csv";
    for (const bool named : {true, false}) {
        std::vector<std::string> args = {"--port", missing, "--reset", "hot", "--runs", "1"};
        if (named) {
            args.insert(args.end(), {"--csv", csv});
        }
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
        for (const std::string& word : Ttff(args)) {
            argv.push_back(word);
        }
        const Background tool = Spawn(argv, folder + "/open.out", Env());
        EXPECT_EQ(WaitExit(tool.pid, 30.0), 1) << ReadFile(tool.outputPath);
        const std::string out = ReadFile(tool.outputPath);
        EXPECT_NE(out.find("quenvar-ttff: cannot open " + missing + ": no such file\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("no run was made: no result file written"), std::string::npos) << out;
        EXPECT_EQ(out.find("runs written to"), std::string::npos) << out;
        EXPECT_EQ(out.find("writing"), std::string::npos) << out;
    }
    EXPECT_FALSE(FileExists(csv));
    int status = -1;
    const std::string listing =
        RunCommand("ls -A '" + folder + "/Documents' 2>/dev/null", &status);
    EXPECT_EQ(listing, "") << "left in the documents folder: " << listing;
}

TEST_F(QuenvarTtffTest, APortWithoutValidSentencesAtAnySpeedIsGivenUp) {
    // Line noise at every speed but one that is not searched.
    const std::string port = StartSim("gps-noise", {"--baud", "1200"});
    const std::string csv = folder + "/noise.csv";
    const Background tool = Spawn(Ttff({"--port", port, "--baud", "auto", "--reset", "cold",
                                        "--runs", "1", "--timeout", "5", "--csv", csv}),
                                  folder + "/tool.out", Env());
    EXPECT_EQ(WaitExit(tool.pid, 120.0), 1) << ReadFile(tool.outputPath);
    const std::string out = ReadFile(tool.outputPath);
    EXPECT_NE(out.find(port + " campaign not started: no valid sentences at any speed"),
              std::string::npos)
        << out;
    EXPECT_TRUE(CsvRows(csv).empty());
}

struct UsageCase {
    const char* legend;
    std::vector<std::string> args;
};

class QuenvarTtffUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(QuenvarTtffUsageTest, ExitsWithStatusTwo) {
    std::vector<std::string> argv = {QUENVAR_TTFF_PROGRAM};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const std::string folder = MakeTempFolder("usage");
    const Background tool = Spawn(argv, folder + "/out", {"HOME=" + folder});
    EXPECT_EQ(WaitExit(tool.pid, 30.0), 2) << GetParam().legend;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuenvarTtffUsageTest,
    testing::Values(UsageCase{"no port", {"--reset", "cold", "--runs", "3"}},
                    UsageCase{"no reset", {"--port", "/dev/null", "--runs", "3"}},
                    UsageCase{"unknown reset", {"--port", "/dev/null", "--reset", "tepid", "--runs", "3"}},
                    UsageCase{"no runs", {"--port", "/dev/null", "--reset", "cold", "--runs", "0"}},
                    UsageCase{"receiver family not known",
                              {"--port", "/dev/null", "--reset", "cold", "--runs", "1", "--receiver", "nmea"}},
                    UsageCase{"baud not a serial speed",
                              {"--port", "/dev/null", "--reset", "cold", "--runs", "1", "--baud", "9601"}},
                    UsageCase{"baud neither a number nor auto",
                              {"--port", "/dev/null", "--reset", "cold", "--runs", "1", "--baud", "fast"}},
                    UsageCase{"negative timeout",
                              {"--port", "/dev/null", "--reset", "cold", "--runs", "1", "--timeout", "-1"}},
                    UsageCase{"runs in hexadecimal",
                              {"--port", "/dev/null", "--reset", "cold", "--runs", "0x10"}},
                    UsageCase{"runs with an exponent",
                              {"--port", "/dev/null", "--reset", "cold", "--runs", "1e2"}},
                    UsageCase{"timeout over a day",
                              {"--port", "/dev/null", "--reset", "cold", "--runs", "1", "--timeout", "86401"}},
                    UsageCase{"an empty CSV name",
                              {"--port", "/dev/null", "--reset", "cold", "--runs", "1", "--csv", ""}},
                    UsageCase{"option without a value", {"--port"}},
                    UsageCase{"the same port twice",
                              {"--port", "/dev/null", "--port", "/dev/null", "--reset", "cold", "--runs", "1"}}));

}  // namespace
