// quenvar-compare against simulators of one sky, one of them weaker: the
// verdict, the exit status, and the CSV and JSON read back by Python's own
// parsers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ttff/TtffTestSupport.h"

namespace {

// The paths of both programs, this one and QUENVAR_SIM_PROGRAM, are macros that have to be defined
// outside this source.
const std::string kCompare = QUENVAR_COMPARE_PROGRAM;

// Runs the real programs as processes: StartSim() starts simulators, whose links serve as ports,
// the tool is run against them, and its output and exit status are checked. Links, outputs and
// result files go into the folder made by SetUp().
class QuenvarCompareTest : public testing::Test {
protected:
    void SetUp() override {
        folder = MakeTempFolder("compare");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT, so simulators do not outlive a test that
        // stopped half-way. Each is waited for after its signal.
        for (const int pid : sims) {
            kill(pid, SIGTERM);
            WaitExit(pid, 10.0);
        }
    }
    // A simulated receiver of the shared sky behind a link in the test folder.
    std::string StartSim(const std::string& name, std::vector<std::string> extra = {}) {
        // The link and the output file are both named after the simulator, so names must differ
        // within one test.
        const std::string link = folder + "/" + name;
        // The same seed, start time and constellations give the simulators one sky. What differs
        // between two receivers then comes from the extra arguments.
        std::vector<std::string> argv = {QUENVAR_SIM_PROGRAM, "--seed",  "11",
                                         "--time", "2025-03-01T08:00:00", "--gnss",
                                         "gps,galileo", "--nmea", "4.11", "--link", link};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // Noted before the wait below, so that TearDown() ends the process even if its link never
        // appears.
        sims.push_back(Spawn(argv, folder + "/" + name + ".out").pid);
        // An ASSERT cannot be used here, as it returns without a value and this function returns a
        // string. The test goes on with a link that may not work, and has already failed.
        EXPECT_TRUE(WaitUntil([&] { return FileExists(link); })) << "no simulator at " << link;
        return link;
    }
    std::string Compare(const std::string& args, int* status) {
        // The family is given, so these runs do not depend on its detection. Error output is
        // joined in, because the tests look for messages as well as results.
        return RunCommand(kCompare + " --receiver sirf --duration 4 " + args + " 2>&1", status);
    }
    // Python's csv and json modules read the files back; prints what is asked.
    std::string Python(const std::string& program, int* status) {
        // The program stands in single quotes for the shell, so it must not contain any itself;
        // this is why the scripts below use double quotes for their strings.
        return RunCommand("python3 -c '" + program + "' 2>&1", status);
    }

    std::string folder;
    std::vector<int> sims;
};

// Two receivers beside the reference: 3 dB weaker fails a 2 dB limit and is
// named; 1 dB weaker passes.
TEST_F(QuenvarCompareTest, TheWeakReceiverFailsAndIsNamed) {
    const std::string ref = StartSim("ref");
    const std::string weak = StartSim("weak", {"--cn0-offset", "-3"});
    const std::string fine = StartSim("fine", {"--cn0-offset", "-1"});
    const std::string csv = folder + "/out.csv";
    const std::string json = folder + "/out.json";
    int status = -1;
    const std::string out =
        Compare("--reference COM1=" + ref + " --port COM2=" + weak + " --port COM3=" + fine +
                    " --max-cn0-delta 2 --csv " + csv + " --json " + json,
                &status);
    // One receiver over the limit is enough for status 1, although COM3 passed.
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("every receiver has a fix: comparing for 4 s"), std::string::npos) << out;
    // The text sought stops before the number of satellites, which follows from the simulated sky
    // and is not fixed by this test.
    EXPECT_NE(out.find("FAIL COM2: mean C/N0 -3.0 dB against COM1 (limit 2.0), "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("PASS COM3: mean C/N0 -1.0 dB against COM1 (limit 2.0), "),
              std::string::npos)
        << out;

    // The script prints the exact figures the test sets by its offsets and limits, and turns
    // counts that depend on the sky into True or False. The whole output can then be compared as
    // one text.
    const std::string read = Python(
        "import csv, json\n"
        "rows = list(csv.DictReader(open(\"" + csv + "\")))\n"
        "for r in rows:\n"
        "    if r[\"kind\"] == \"overall\":\n"
        "        print(\"csv\", r[\"port\"], r[\"reference\"], r[\"result\"], r[\"delta_db\"],\n"
        "              int(r[\"count\"]) >= 10)\n"
        "sats = [r for r in rows if r[\"kind\"] == \"satellite\" and r[\"delta_db\"]]\n"
        "print(\"satellites\", len(sats) >= 20,\n"
        "      all(r[\"port\"] in (\"COM2\", \"COM3\") for r in sats))\n"
        "doc = json.load(open(\"" + json + "\"))\n"
        "print(\"json\", doc[\"reference\"][\"port\"], doc[\"mask_deg\"],\n"
        "      doc[\"limits\"][\"max_cn0_delta_db\"], doc[\"limits\"][\"min_satellites\"])\n"
        "for r in doc[\"receivers\"]:\n"
        "    print(\"json\", r[\"port\"], r[\"verdict\"][\"pass\"],\n"
        "          round(r[\"overall\"][\"mean_db\"], 1), r[\"overall\"][\"count\"] >= 10,\n"
        "          r[\"position\"][\"count\"] > 0,\n"
        "          sorted(c[\"system\"] for c in r[\"constellations\"]))\n",
        &status);
    EXPECT_EQ(status, 0) << read;
    // The CSV deltas are read as text, so "-3.00" also checks the two decimals. The limit that was
    // not given is null in the JSON, which Python prints as None.
    EXPECT_EQ(read,
              "csv COM2 COM1 FAIL -3.00 True\n"
              "csv COM3 COM1 PASS -1.00 True\n"
              "satellites True True\n"
              "json COM1 10 2 None\n"
              "json COM2 False -3.0 True True ['GPS', 'Galileo']\n"
              "json COM3 True -1.0 True True ['GPS', 'Galileo']\n");

    // The receiver within the limit alone: exit status 0.
    const std::string pass =
        Compare("--reference COM1=" + ref + " --port COM3=" + fine + " --max-cn0-delta 2", &status);
    EXPECT_EQ(status, 0) << pass;
    EXPECT_NE(pass.find("PASS COM3: "), std::string::npos) << pass;
    // With the failing receiver left out, no FAIL may appear anywhere in the output.
    EXPECT_EQ(pass.find("FAIL"), std::string::npos) << pass;
}

// Dual-band receivers: a satellite on L1 and L5 is one satellite, so that
// --min-satellites 20 is not met by some 15 satellites giving 26 signals.
TEST_F(QuenvarCompareTest, ASatelliteOnTwoBandsCountsOnce) {
    const std::string ref = StartSim("ref", {"--bands", "L1,L5"});
    // Within 1 dB of the reference and with no C/N0 limit set, so the number of satellites alone
    // decides the verdict.
    const std::string dut = StartSim("dut", {"--bands", "L1,L5", "--cn0-offset", "-1"});
    const std::string json = folder + "/out.json";
    int status = -1;
    const std::string out = Compare("--reference COM1=" + ref + " --port COM2=" + dut +
                                        " --min-satellites 20 --json " + json,
                                    &status);
    // The script counts anew from the single rows: distinct pairs of system and number for the
    // satellites, compared rows for the signals. It also checks that the sky suits the test, with
    // fewer than 20 satellites but at least 20 signals. Its second line is the verdict the tool
    // should have printed for these counts.
    const std::string read = Python(
        "import json\n"
        "r = json.load(open(\"" + json + "\"))[\"receivers\"][0]\n"
        "o = r[\"overall\"]\n"
        "sats = {(s[\"system\"], s[\"prn\"]) for s in r[\"satellites\"] if s[\"compared\"]}\n"
        "signals = [s for s in r[\"satellites\"] if s[\"compared\"]]\n"
        "print(o[\"satellites\"] == len(sats), o[\"count\"] == len(signals),\n"
        "      o[\"satellites\"] < 20 <= o[\"count\"], r[\"verdict\"][\"pass\"])\n"
        "print(\"FAIL COM2: %d satellites (%d signals) against COM1 (limit 20)\" %\n"
        "      (o[\"satellites\"], o[\"count\"]))\n",
        &status);
    // The output is cut up by position below, so a script that failed has to stop the test here.
    ASSERT_EQ(status, 0) << read;
    const std::size_t eol = read.find('\n');
    ASSERT_NE(eol, std::string::npos) << read;
    EXPECT_EQ(read.substr(0, eol), "True True True False") << read << out;
    // Takes the second line without its line end: it starts at eol + 1, and the 2 subtracted are
    // the two newlines. The newline added again makes sure that the tool's line ends there too.
    EXPECT_NE(out.find(read.substr(eol + 1, read.size() - eol - 2) + "\n"), std::string::npos)
        << read << out;
}

// With --logs each receiver's log is written as the window writes its own:
// named after the time it started, never replacing another, its header
// naming the receiver, then every line, its identify queries' marker lines
// among them.
TEST_F(QuenvarCompareTest, EachReceiversLogIsWrittenAsTheWindowsIs) {
    const std::string ref = StartSim("ref");
    const std::string weak = StartSim("weak", {"--cn0-offset", "-3"});
    const std::string logs = folder + "/logs";
    int status = -1;
    // Compare() is not used because it names the family; here the tool has to ask for it, which
    // puts the identify queries into the logs. No limit is set either, and the status is 0.
    const std::string out = RunCommand(kCompare + " --duration 2 --reference COM1=" + ref +
                                           " --port COM2=" + weak + " --logs " + logs + " 2>&1",
                                       &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(logs)) {
        names.push_back(e.path().filename().string());
    }
    // A directory is listed in no set order; sorting makes the file checked first the same on each
    // run.
    std::sort(names.begin(), names.end());
    // Both logs are begun by the same run, so their names must differ even if they start at the
    // same time.
    ASSERT_EQ(names.size(), 2u) << out;
    // rfind with position 0 can match at the very start only, so this asks whether the name begins
    // with the text.
    EXPECT_EQ(names[0].rfind("GPSLogFile_", 0), 0u) << names[0];
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".txt");
    for (const std::string& name : names) {
        const std::string text = ReadFile(logs + "/" + name);
        // The header is the first line, up to its CR LF. Searching in that part alone keeps a
        // match in a later line from counting.
        const std::size_t end = text.find("\r\n");
        ASSERT_NE(end, std::string::npos) << name;
        const std::string header = text.substr(0, end);
        const bool isRef = header.find(" COM1 " + ref + " 9600 baud") != std::string::npos;
        const bool isWeak = header.find(" COM2 " + weak + " 9600 baud") != std::string::npos;
        // Exactly one of the two must hold: a log that names both receivers, or neither, fails.
        EXPECT_TRUE(isRef != isWeak) << header;
        EXPECT_EQ(header.rfind("# 20", 0), 0u) << header;
        EXPECT_NE(header.find(" quenvar-compare "), std::string::npos) << header;
        // Auto: asked in every family's way, each query a marker line.
        EXPECT_NE(text.find(" sent Identify (MediaTek): "), std::string::npos) << name;
        // The CR LF in front shows that the sentence begins a line of its own instead of following
        // other text.
        EXPECT_NE(text.find("\r\n$GPGSV,"), std::string::npos) << name;
        // The tool must name the file under the right receiver, so the COM name is taken from the
        // header just read.
        EXPECT_NE(out.find((isRef ? "COM1" : "COM2") + std::string(" log written to ") + logs +
                           "/" + name),
                  std::string::npos)
            << out;
    }
}

// A log begun at OPEN cannot name a family not identified yet: its header
// says so, and a second line of the header's form names the family once the
// receiver has answered, after its identify queries.
TEST_F(QuenvarCompareTest, ALogBegunBeforeTheFamilyIsKnownNamesItOnceKnown) {
    const std::string ref = StartSim("ref");
    const std::string mtk = StartSim("mtk", {"--family", "mtk"});
    const std::string logs = folder + "/logs";
    int status = -1;
    const std::string out = RunCommand(kCompare + " --duration 2 --reference COM1=" + ref +
                                           " --port COM2=" + mtk + " --logs " + logs + " 2>&1",
                                       &status);
    EXPECT_EQ(status, 0) << out;
    // Counts the logs that were examined. Without the check at the end, a header that never named
    // COM2 would let the loop pass without testing anything.
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(logs)) {
        const std::string text = ReadFile(e.path().string());
        const std::string header = text.substr(0, text.find("\r\n"));
        if (header.find(" COM2 " + mtk + " ") == std::string::npos) {
            continue;
        }
        ++seen;
        EXPECT_NE(header.find(" COM2 " + mtk + " 9600 baud, family not known yet"),
                  std::string::npos)
            << header;
        // The second line of the header's form is found by the program's
        // name: a marker line's time begins "# 20" too from 20:00 to 20:59.
        const std::size_t query = text.find(" sent Identify (MediaTek): ");
        // The header holds the program's name as well, so the search begins behind it and finds
        // the second line of that form.
        const std::size_t known = text.find(" quenvar-compare ", header.size());
        ASSERT_NE(known, std::string::npos) << text.substr(0, 2000);
        // Goes back from the name to the start of its line. The CR LF is part of the match, which
        // is why 2 is added when the line is cut out.
        const std::size_t start = text.rfind("\r\n# ", known);
        ASSERT_NE(start, std::string::npos);
        // This also fails when there is no query at all: find() then gives npos, the greatest
        // value, which is not less than start.
        EXPECT_LT(query, start);
        const std::string line = text.substr(start + 2, text.find("\r\n", start + 2) - start - 2);
        EXPECT_NE(line.find(" COM2 " + mtk + " 9600 baud, MediaTek (detected)"),
                  std::string::npos)
            << line;
        // A third line of this form would mean that the family was announced again.
        EXPECT_EQ(text.find(" quenvar-compare ", known + 1), std::string::npos) << "said once";
    }
    EXPECT_EQ(seen, 1) << out;
}

// The receiver whose port does not open is the one named, with the reason;
// the others, opened, are closed without a word.
TEST_F(QuenvarCompareTest, APortThatDoesNotOpenIsNamedWithItsReason) {
    const std::string ref = StartSim("ref-open");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder + "/none", "no such file"},
        {"/dev/null", "not a serial device"},
    };
    for (const auto& c : cases) {
        int status = -1;
        const std::string out =
            Compare("--reference COM1=" + ref + " --port COM2=" + c.path, &status);
        // Status 2 is for a comparison that could not start, as with the usage errors below; a
        // comparison that ran without a pass gives 1.
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find("quenvar-compare: COM2: cannot open " + c.path + ": " + c.reason),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("COM1 given up"), std::string::npos) << out;
    }
}

// A reference that sends nothing (a terminal with nobody at its other end):
// said, and a comparison of nothing is no pass.
TEST_F(QuenvarCompareTest, ASilentReceiverIsSaidAndNothingComparedIsNoPass) {
    // The test holds the master side of a pseudo-terminal and never writes to it, so the tool can
    // open the other side as a port but receives nothing. O_NOCTTY keeps it from becoming the
    // controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Copied into a string at once, since ptsname may return a pointer to storage that a later
    // call overwrites.
    const std::string silent = ptsname(master);
    const std::string device = StartSim("device");
    int status = -1;
    const std::string out = RunCommand(kCompare + " --receiver sirf --duration 1 --timeout 1 " +
                                           "--reference COM1=" + silent + " --port COM2=" +
                                           device + " 2>&1",
                                       &status);
    // Closed only after the tool has ended. Earlier, the port would have hung up, and the test is
    // about one that stays open and silent.
    close(master);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("quenvar-compare: COM1: no valid sentences came at 9600 baud"),
              std::string::npos)
        << out;
    // COM2 does send, so the complaint must name the silent receiver alone.
    EXPECT_EQ(out.find("quenvar-compare: COM2: no valid sentences"), std::string::npos) << out;
    EXPECT_NE(out.find("quenvar-compare: COM2: nothing compared with COM1 (0 moments): no verdict"),
              std::string::npos)
        << out;
}

// Stopped by SIGINT while comparing: the figures so far, no PASS or FAIL.
TEST_F(QuenvarCompareTest, AStoppedComparisonGivesNoVerdict) {
    const std::string ref = StartSim("ref-int", {"--speed", "10"});
    const std::string device = StartSim("device-int", {"--speed", "10"});
    // Started in the background because the test needs the process id to send a signal. The 300 s
    // are far longer than the test needs, so that the comparison is still running when it is
    // stopped.
    const Background tool =
        Spawn({kCompare, "--receiver", "sirf", "--duration", "300", "--max-cn0-delta", "2",
               "--reference", "COM1=" + ref, "--port", "COM2=" + device},
              folder + "/int.out");
    // The signal must arrive during the comparison. Sent before this line of output, it would stop
    // the tool while it was still waiting, and the message expected below would not fit.
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFile(tool.outputPath).find("comparing for") != std::string::npos;
    }, 60.0)) << ReadFile(tool.outputPath);
    kill(tool.pid, SIGINT);
    EXPECT_EQ(WaitExit(tool.pid, 30.0), 1);
    const std::string out = ReadFile(tool.outputPath);
    // A C/N0 limit was given, so a verdict would have been possible; its absence is due to the
    // stop.
    EXPECT_EQ(out.find("PASS"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    EXPECT_NE(out.find("comparing: no verdict, the figures are of the part compared"),
              std::string::npos)
        << out;
}

TEST_F(QuenvarCompareTest, UsageAndPortErrorsExitWithStatusTwo) {
    // Serves two cases: as a result file that already exists, and as a plain file where a folder
    // would have to be made.
    const std::string existing = folder + "/there.csv";
    int touched = -1;
    RunCommand("touch " + existing, &touched);
    ASSERT_EQ(touched, 0);
    struct Case {
        std::string args;
        const char* message;
    };
    // Each case has one mistake the message must name. The case with one path under two names
    // expects the whole line with its end, so that both receivers are known to be named in it.
    const Case cases[] = {
        {"--port COM2=/dev/null", "--port, --reference and --duration are needed"},
        {"--reference COM1=/dev/null --port COM2", "--port needs COMn=PATH"},
        {"--reference COM100=/x --port COM2=/y", "--reference needs COMn=PATH"},
        {"--reference COM1=/x --port COM1=/y", "COM1 given twice"},
        {"--reference COM1=/x --port COM2=/y --port COM3=/y",
         "quenvar-compare: /y given twice (COM2 and COM3)\n"},
        {"--reference COM1=/x --port COM2=/y --max-cn0-delta loud", "--max-cn0-delta needs dB"},
        {"--reference COM1=/x --port COM2=/y --csv " + existing, "exists; it is not replaced"},
        {"--reference COM1=" + folder + "/none --port COM2=/y", "COM1: cannot open"},
        {"--reference COM1=/x --port COM2=/y --logs " + existing + "/logs",
         "cannot make the folder"},
    };
    for (const Case& c : cases) {
        int status = -1;
        // --duration is put in for each case, so the first one lacks the reference alone.
        const std::string out = RunCommand(kCompare + " --duration 1 " + c.args + " 2>&1", &status);
        EXPECT_EQ(status, 2) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
    }
    int status = -1;
    // Error output is not joined in here, unlike in the runs above: help that was asked for
    // belongs on standard output, with status 0.
    const std::string help = RunCommand(kCompare + " --help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("--max-cn0-delta DB"), std::string::npos);
}

}  // namespace
