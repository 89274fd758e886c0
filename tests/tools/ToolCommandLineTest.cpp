/*
 * Runs the command-line tools as child processes and checks their exit status and the exact text
 * on standard error. Table rows go through RunTool, and what comes back is compared with the text
 * Refused builds from the row. Faults in the arguments are expected to exit with 2, an input that
 * cannot be read with 1. The cases for QUENVAR_REPORT compile only where that macro is defined.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// What a command wrote to standard error, and its exit status.
struct Outcome {
    // Stays -1 when the pipe cannot be opened, a value no case expects, so that failure cannot
    // pass for a tool's own status.
    int status = -1;
    std::string error;
};

Outcome RunTool(const std::string& command) {
    Outcome r;
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output at /dev/null. The other way round, both would end in /dev/null. The empty
    // input keeps a tool that reads standard input from waiting on a terminal.
    FILE* pipe = popen((command + " 2>&1 >/dev/null </dev/null").c_str(), "r");
    if (!pipe) {
        return r;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.error.append(buffer, n);
    }
    // Closed only after reading to the end, since a tool still writing could be killed by SIGPIPE.
    // pclose returns a wait status, not an exit code, hence the macros below.
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Case {
    const char* program;  // the tool's name
    const char* path;     // the tool's binary
    // Pasted into a shell command, which splits it at spaces: "a b" reaches the tool as two
    // arguments.
    const char* args;
    int status;
    const char* error;    // the whole of standard error
};

// A usage error: the reason and the pointer to --help, nothing more.
std::string Refused(const std::string& program, const std::string& why) {
    // The reason "--runs needs a value" for quenvar-ttff becomes "quenvar-ttff: --runs needs a
    // value" and, on a second line, "Try 'quenvar-ttff --help'." Both line ends count, as the
    // tests compare the whole text.
    return program + ": " + why + "\nTry '" + program + " --help'.\n";
}

TEST(ToolCommandLineTest, EveryToolSaysWhatWasWrongInOneLineAndPointsToHelp) {
    const Case cases[] = {
        {"quenvar-ttff", QUENVAR_TTFF, "--bogus", 2, "unknown option --bogus"},
        {"quenvar-ttff", QUENVAR_TTFF, "--bogus=1", 2, "unknown option --bogus"},
        {"quenvar-ttff", QUENVAR_TTFF, "--port /dev/null --bogus 1", 2, "unknown option --bogus"},
        {"quenvar-ttff", QUENVAR_TTFF, "stray", 2, "unknown argument stray"},
        {"quenvar-ttff", QUENVAR_TTFF, "--reset cold --runs", 2, "--runs needs a value"},
        {"quenvar-ttff", QUENVAR_TTFF, "--runs=0x10", 2,
         "--runs needs a whole number from 1 to 100000"},
        {"quenvar-ttff", QUENVAR_TTFF, "--help=yes", 2, "--help takes no value"},
        {"quenvar-ttff", QUENVAR_TTFF, "--reset=cold --runs=3", 2,
         "--port, --reset and --runs are needed"},
        {"quenvar-compare", QUENVAR_COMPARE, "--bogus", 2, "unknown option --bogus"},
        {"quenvar-compare", QUENVAR_COMPARE, "--duration", 2, "--duration needs a value"},
        {"quenvar-compare", QUENVAR_COMPARE, "--csv=", 2, "--csv needs a file name"},
        {"quenvar-compare", QUENVAR_COMPARE, "--port=COM2 --duration 3", 2,
         "--port needs COMn=PATH (n from 1 to 99), not \"COM2\""},
        {"quenvar-decode", QUENVAR_DECODE, "--bogus", 2, "unknown option --bogus"},
        {"quenvar-decode", QUENVAR_DECODE, "a b", 2, "one FILE at a time, not a and b"},
        {"quenvar-decode", QUENVAR_DECODE, "--raw=1", 2, "--raw takes no value"},
        {"quenvar-decode", QUENVAR_DECODE, "--chunk=0", 2, "--chunk takes 1 to 8191"},
        {"quenvar-decode", QUENVAR_DECODE, "--chunk", 2, "--chunk needs a value"},
        {"quenvar-decode", QUENVAR_DECODE, "--fix --sky", 2,
         "--fix goes with none of --summary, --ttff and --sky"},
        {"quenvar-sim", QUENVAR_SIM, "--bogus", 2, "unknown option --bogus"},
        {"quenvar-sim", QUENVAR_SIM, "--speed 5000", 2,
         "--speed needs a number from 0 to 1000, not \"5000\""},
        {"quenvar-sim", QUENVAR_SIM, "--lat=95", 2,
         "--lat needs a number from -89.9 to 89.9, not \"95\""},
#ifdef QUENVAR_REPORT
        {"quenvar-report", QUENVAR_REPORT, "--bogus", 2, "unknown option --bogus"},
        {"quenvar-report", QUENVAR_REPORT, "--ttff runs.csv", 2,
         "--ttff, --log and -o are needed"},
        {"quenvar-report", QUENVAR_REPORT, "--log", 2, "--log needs a value"},
#endif
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunTool(std::string(c.path) + " " + c.args);
        // EXPECT and not ASSERT, so that one failing row does not hide the rows after it.
        EXPECT_EQ(outcome.status, c.status) << c.program << " " << c.args;
        EXPECT_EQ(outcome.error, Refused(c.program, c.error)) << c.program << " " << c.args;
    }
}

// A folder where a file is wanted is named as a folder, not by what opening
// it happened to give ("File exists", "read: Is a directory").
TEST(ToolCommandLineTest, AFolderGivenAsAFileIsSaidToBeOne) {
    const Case cases[] = {
        {"quenvar-ttff", QUENVAR_TTFF, "--port /dev/null --reset hot --runs 1 --csv /tmp", 2,
         "/tmp: is a folder, not a CSV file to write"},
        {"quenvar-ttff", QUENVAR_TTFF, "--port /dev/null --reset hot --runs 1 --json /tmp", 2,
         "/tmp: is a folder, not a JSON file to write"},
        {"quenvar-compare", QUENVAR_COMPARE,
         "--reference COM1=/dev/null --port COM2=/dev/null --duration 3 --json /tmp", 2,
         "/tmp: is a folder, not a file to write"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunTool(std::string(c.path) + " " + c.args);
        EXPECT_EQ(outcome.status, c.status) << c.program << " " << c.args;
        EXPECT_EQ(outcome.error, Refused(c.program, c.error)) << c.program << " " << c.args;
    }
    // The log to read is not a command-line fault: the file and why, on one line.
    const Outcome decode = RunTool(std::string(QUENVAR_DECODE) + " --summary /tmp");
    // Status 1 and no pointer to --help, so the text is written out here and not built with
    // Refused.
    EXPECT_EQ(decode.status, 1);
    EXPECT_EQ(decode.error, "quenvar-decode: /tmp: is a folder, not a receiver log\n");
}

#ifdef QUENVAR_REPORT
TEST(ToolCommandLineTest, AnOptionGivenTwiceCountsAsGivenLast) {
    // The second --ttff is the one read: the error names it.
    const Outcome outcome = RunTool(std::string(QUENVAR_REPORT) +
                                " --ttff /nonexistent/first.csv --ttff=/nonexistent/second.csv"
                                " --log /nonexistent/log -o /nonexistent/r.html");
    EXPECT_EQ(outcome.status, 1);
    // The log path is not meant to exist either, so the exact match also needs the --ttff file to
    // be tried first.
    EXPECT_EQ(outcome.error,
              "quenvar-report: /nonexistent/second.csv: No such file or directory\n");
}
#endif

}  // namespace
