// The quenvar-sim program itself: its command line, its bytes, and the
// receiver it runs on a pseudo-terminal.

#include <algorithm>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "SimTestSupport.h"

namespace {

using namespace std::chrono_literals;

const std::string kSim = QUENVAR_SIM_PROGRAM;

std::string Sim(const std::string& args, int* status, const std::string& input = "") {
    return RunCommand(kSim + " " + args, input, status);
}

std::string SimStderr(const std::string& args, int* status) {
    return RunCommand(kSim + " " + args + " 2>&1 >/dev/null", "", status);
}

TEST(SimProgram, HelpAndCommandLineErrors) {
    int status = -1;
    const std::string help = Sim("--help", &status);
    EXPECT_EQ(status, 0);
    for (const char* option :
         {"--speed",        "--seed",       "--replay", "--loop", "--rate",    "--output",
          "--count",        "--duration",   "--lat",    "--lon",  "--gll",     "--zda",
          "--bad-checksum", "--lost-bytes", "--split",  "--nul",  "--garbage", "--long-line",
          "--many-commas",  "--gsv-drop",   "--unplug", "--family", "--baud"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--bogus", 2, "unknown option --bogus"},
        {"--speed fast", 2, "--speed needs a number"},
        {"--speed", 2, "--speed needs a value"},
        {"--bad-checksum 1.5", 2, "--bad-checksum needs a number"},
        {"--lat 91", 2, "--lat needs a number"},
        {"--seed -3", 2, "--seed needs a whole number"},
        {"--time yesterday", 2, "--time needs now or"},
        {"--start lukewarm", 2, "--start needs hot, warm, cold or factory"},
        {"--loop", 2, "--loop and --rate need --replay"},
        {"--gll=yes", 2, "--gll takes no value"},
        {"--family garmin", 2, "--family needs sirf, mtk or ublox"},
        {"--baud 12345", 2, "--baud needs a serial speed"},
        {"--baud fast", 2, "--baud needs a serial speed"},
        {"--replay /nonexistent/x.log --output -", 2, "--replay /nonexistent/x.log: No such file"},
        {"--replay / --output - --count 1", 2, "--replay / is a folder, not a recorded log"},
        {"--replay= --output - --count 1", 2, "--replay needs the path of a recorded log"},
        {"--output /nonexistent/dir/out.nmea", 1, "cannot open /nonexistent/dir/out.nmea"},
        // 0 would run for ever without a word.
        {"--output - --count 0 --duration 3", 2, "--count needs a whole number from 1 to 1000000000, not \"0\""},
        {"--output - --duration 0 --count 3 --speed 0", 2, "--duration needs a number from 0.001 to 1000000000, not \"0\""},
    };
    for (const Case& c : cases) {
        const std::string err = SimStderr(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args;
        EXPECT_EQ(err.rfind(std::string("quenvar-sim: ") + c.message, 0), 0u)
            << c.args << ": " << err;
    }
}

// The program is the library: same seed, same bytes, run after run.
TEST(SimProgram, SameOptionsSameBytes) {
    int status = -1;
    const std::string options = "--output - --speed 0 --count 40 --gll --zda --seed 9";
    const std::string a = Sim(options, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Sim(options, &status), a);
    EXPECT_NE(Sim("--output - --speed 0 --count 40 --gll --zda --seed 10", &status), a);

    SimRunSetup setup;
    setup.receiver.seed = 9;
    setup.receiver.startTime = 1717243200;  // a seeded run starts at 2024-06-01T12:00:00Z
    setup.format.gll = true;
    setup.format.zda = true;
    setup.seconds = 40;
    EXPECT_EQ(a, RunModel(setup).bytes);

    const std::string faulty =
        "--output - --speed 0 --count 40 --seed 9 --bad-checksum 0.1 --lost-bytes 0.1 "
        "--split 0.1 --nul 0.1 --garbage 0.1 --long-line 0.2 --many-commas 0.2 --gsv-drop 0.2";
    const std::string f = Sim(faulty, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Sim(faulty, &status), f);
    EXPECT_NE(f, a);

    // Another start time, observer and position: still deterministic.
    const std::string elsewhere =
        "--output - --speed 0 --count 5 --seed 1 --time 2030-01-01T00:00:00 --lat -37.8 "
        "--lon 175.3";
    const std::string e = Sim(elsewhere, &status);
    EXPECT_EQ(Sim(elsewhere, &status), e);
    EXPECT_NE(e.find("$GPRMC,000004.000,A,3748."), std::string::npos) << e;
    EXPECT_NE(e.find(",010130,,,A*"), std::string::npos) << e;
}

TEST(SimProgram, ReplayReproducesTheRecordedBytes) {
    for (const char* name : {"bu353s4.log", "nd-1005.log", "gp-320fw-2019-04-07-coldboot.log"}) {
        const std::string path = std::string(QUENVAR_TESTDATA) + "/nmea/" + name;
        std::string expected;
        for (const std::string& line : SplitLines(ReadFile(path))) {
            if (line[0] != '#') {
                expected += line;
            }
        }
        int status = -1;
        EXPECT_EQ(Sim("--replay " + path + " --output - --speed 0", &status), expected) << name;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Sim("--replay " + path + " --output - --rate 1000 --speed 0", &status), expected)
            << name;
    }
    // A log that holds nothing of the receiver's plays nothing, and says so.
    const std::string markersOnly = "/tmp/quenvar-fix30b-markers-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(markersOnly, std::ios::binary);
        out << "# 2026-12-25 18:46:15 Quenvar 0.1.0 COM2 /dev/ttyUSB0 9600 baud, u-blox (chosen)\r\n"
               "# 18:46:15.100 sent Identify (u-blox): B5 62 0A 04 00 00 0E 34\r\n";
    }
    int refused = -1;
    const std::string err = SimStderr("--replay " + markersOnly + " --output -", &refused);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(err, "quenvar-sim: " + markersOnly +
                       ": nothing to replay (no receiver lines or UBX frames)\n");
    std::remove(markersOnly.c_str());
    // Looped: the log again and again, cut by --count.
    const std::string path = std::string(QUENVAR_TESTDATA) + "/nmea/tn200.log";
    std::string once;
    int lines = 0;
    for (const std::string& line : SplitLines(ReadFile(path))) {
        if (line[0] != '#') {
            once += line;
            ++lines;
        }
    }
    int status = -1;
    const std::string looped = Sim("--replay " + path +
                                       " --output - --speed 0 --rate 10 --loop "
                                       "--count " +
                                       std::to_string(lines * 2 + 3),
                                   &status);
    EXPECT_EQ(looped, once + once + once.substr(0, looped.size() - 2 * once.size()));
    EXPECT_EQ(SplitLines(looped).size(), static_cast<std::size_t>(lines * 2 + 3));
}

TEST(SimProgram, WritesToAFileAndStopsAfterItsDuration) {
    char path[] = "/tmp/quenvar-sim-out-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    int status = -1;
    Sim(std::string("--output ") + path + " --speed 0 --count 7 --seed 1", &status);
    EXPECT_EQ(status, 0);
    int rmc = 0;
    for (const std::string& line : SplitLines(ReadFile(path))) {
        rmc += line.rfind("$GPRMC,", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(rmc, 7);
    unlink(path);

    const auto start = std::chrono::steady_clock::now();
    const std::string out = Sim("--output - --speed 10 --duration 0.5 --seed 1", &status);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status, 0);
    EXPECT_GE(took, 450ms);
    rmc = 0;
    for (const std::string& line : SplitLines(out)) {
        rmc += line.rfind("$GPRMC,", 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(rmc, 3);
    EXPECT_LE(rmc, 7);
}

// quenvar-sim running on its own pseudo-terminal, as the monitor's
// --simulate starts it.
class CSimProcess {
public:
    explicit CSimProcess(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(kSim.c_str()));
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(kSim.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        m_stdout = out[0];
    }

    ~CSimProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stdout >= 0) {
            close(m_stdout);
        }
    }

    // One line of the program's standard output, without its line feed.
    std::optional<std::string> StdoutLine(std::chrono::milliseconds timeout) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            struct pollfd p {
                m_stdout, POLLIN, 0
            };
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char c = 0;
            if (read(m_stdout, &c, 1) != 1) {
                return std::nullopt;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
    }

    // Waits until the program's standard output, a pipe nobody reads, is full.
    bool WaitForFullPipe(std::chrono::milliseconds timeout) {
        const int capacity = fcntl(m_stdout, F_GETPIPE_SZ);
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int waiting = 0;
            // Each sentence is written whole, so every page of the pipe may
            // leave up to a sentence unused: full within that, the writer
            // waits for room.
            const int slack = capacity / 4096 * 512;
            if (ioctl(m_stdout, FIONREAD, &waiting) == 0 && waiting >= capacity - slack) {
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Sends the signal and returns the exit status, or -1 when the program
    // has not exited normally within the time.
    int Stop(int signal, std::chrono::milliseconds timeout) {
        kill(m_pid, signal);
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int raw = 0;
            if (waitpid(m_pid, &raw, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
};

// The monitor's side of the pseudo-terminal: opened and set up as the
// monitor sets up a COM port (raw, XON/XOFF), read line by line.
class CPortSide {
public:
    explicit CPortSide(const std::string& path) {
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        struct termios tty {};
        if (m_fd >= 0 && tcgetattr(m_fd, &tty) == 0) {
            cfmakeraw(&tty);
            tty.c_iflag |= IXON | IXOFF;
            tcsetattr(m_fd, TCSANOW, &tty);
            tcflush(m_fd, TCIOFLUSH);
        }
    }
    ~CPortSide() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool IsOpen() const { return m_fd >= 0; }

    std::optional<std::string> Line(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const std::size_t lf = m_buffer.find('\n');
            if (lf != std::string::npos) {
                std::string line = m_buffer.substr(0, lf + 1);
                m_buffer.erase(0, lf + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            struct pollfd p {
                m_fd, POLLIN, 0
            };
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char buffer[1024];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                return std::nullopt;  // hung up
            }
            m_buffer.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // The next RMC's status, 'A' or 'V'; 0 when none arrives in time.
    char NextRmcStatus() {
        while (auto line = Line(2s)) {
            if (line->rfind("$GPRMC,", 0) == 0 && line->size() > 18) {
                return (*line)[18];
            }
        }
        return 0;
    }

    bool Send(const std::string& bytes) {
        return write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Sets the terminal's speed, as the monitor does at OPEN.
    bool SetSpeed(speed_t speed) {
        struct termios tty {};
        return tcgetattr(m_fd, &tty) == 0 && cfsetispeed(&tty, speed) == 0 &&
               cfsetospeed(&tty, speed) == 0 && tcsetattr(m_fd, TCSANOW, &tty) == 0;
    }

    // Everything that arrives within `time`, lines read before included.
    std::string Raw(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        std::string bytes;
        bytes.swap(m_buffer);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            struct pollfd p {
                m_fd, POLLIN, 0
            };
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return bytes;
            }
            char buffer[1024];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                return bytes;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Reads lines until one starts with `start`; empty when none comes in time.
    std::string LineStarting(const std::string& start, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const auto line = Line(std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now()));
            if (!line) {
                return {};
            }
            const std::size_t at = line->find(start);
            if (at != std::string::npos) {
                return line->substr(at);
            }
        }
        return {};
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};

// Reads until an RMC with a fix; false when the sentences stop first.
bool WaitForFix(CPortSide& port) {
    for (char status = port.NextRmcStatus(); status != 'A'; status = port.NextRmcStatus()) {
        if (status == 0) {
            return false;
        }
    }
    return true;
}

std::string StartAndGetPath(CSimProcess& sim) {
    const std::optional<std::string> path = sim.StdoutLine(3s);
    if (!path) {
        return {};
    }
    struct stat st {};
    if (stat(path->c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return {};
    }
    return *path;
}

// Waits for the fix, sends the command, and counts the RMC sentences from the
// first one without a fix up to the first with one again; -1 when the fix
// was not lost within two sentences.
int RmcCountAfter(CPortSide& port, const std::string& command) {
    if (!WaitForFix(port) || !port.Send(command)) {
        return -2;
    }
    int ahead = 0;
    char status = 0;
    while ((status = port.NextRmcStatus()) == 'A') {
        if (++ahead > 2) {
            return -1;
        }
    }
    if (status != 'V') {
        return -3;
    }
    int count = 1;
    while ((status = port.NextRmcStatus()) == 'V') {
        ++count;
    }
    return status == 'A' ? count + 1 : -4;
}

TEST(SimProgram, ColdResetOverThePseudoTerminal) {
    CSimProcess sim({"--speed", "20", "--seed", "3"});
    const std::string path = StartAndGetPath(sim);
    ASSERT_FALSE(path.empty());
    CPortSide port(path);
    ASSERT_TRUE(port.IsOpen());
    const int count = RmcCountAfter(port, "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n");
    EXPECT_GE(count, 38);
    EXPECT_LE(count, 42);
    EXPECT_EQ(sim.Stop(SIGTERM, 2s), 0);
}

TEST(SimProgram, CommandsWithBadChecksumsAreIgnored) {
    CSimProcess sim({"--speed", "50", "--seed", "4"});
    const std::string path = StartAndGetPath(sim);
    ASSERT_FALSE(path.empty());
    CPortSide port(path);
    ASSERT_TRUE(WaitForFix(port));
    ASSERT_TRUE(port.Send("$PSRF104,0,0,0,96000,0,0,12,4*1B\r\n"));
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(port.NextRmcStatus(), 'A') << i;
    }
    // A hot reset, with the tty's XON/XOFF bytes among its own.
    const int count = RmcCountAfter(port,
                                    "$PSRF104,0,0,0,9\x13\x11"
                                    "6000,0,0,12,1*1F\r\n");
    EXPECT_GE(count, 2);
    EXPECT_LE(count, 4);
    EXPECT_EQ(sim.Stop(SIGINT, 2s), 0);
}

// Nobody reads for a while: the tty fills up and the receiver's bytes are
// lost, but it never blocks: a reader that comes back gets the current
// sentences, and SIGTERM still ends it at once.
TEST(SimProgram, NeverBlocksWhenNobodyReads) {
    CSimProcess sim({"--speed", "200", "--seed", "5", "--time", "2024-06-01T12:00:00"});
    const std::string path = StartAndGetPath(sim);
    ASSERT_FALSE(path.empty());
    // Each look comes after 1.5 s nobody read, some 300 seconds of output and
    // far more than fits: the first RMC read must be at least three minutes on
    // from the last look (the start, 12:00:00, at first), since what was
    // written meanwhile is gone. A busy machine can slow the receiver down, so
    // a short step is looked at again.
    int last = 12 * 3600;
    bool judged = false;
    for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
        std::this_thread::sleep_for(1500ms);
        CPortSide port(path);
        std::optional<std::string> rmc;
        while (auto line = port.Line(1s)) {
            if (line->rfind("$GPRMC,", 0) == 0 && line->size() > 13) {
                rmc = line;
                break;
            }
        }
        ASSERT_TRUE(rmc.has_value());
        const int now = std::stoi(rmc->substr(7, 2)) * 3600 + std::stoi(rmc->substr(9, 2)) * 60 +
                        std::stoi(rmc->substr(11, 2));
        judged = now - last >= 180;
        last = now;
    }
    EXPECT_TRUE(judged) << "the receiver's clock moved less than three minutes in 1.5 s, "
                           "three times";
    // The monitor closed the port; a new opening still works (no hangup).
    CPortSide again(path);
    EXPECT_NE(again.NextRmcStatus(), 0);
    EXPECT_EQ(sim.Stop(SIGTERM, 1s), 0);
}

TEST(SimProgram, TheDeviceGoesAwayAndComesBack) {
    CSimProcess sim({"--speed", "50", "--seed", "6", "--unplug", "0.2"});
    const std::string first = StartAndGetPath(sim);
    ASSERT_FALSE(first.empty());
    CPortSide port(first);
    // Reading ends when the device is gone (hangup).
    bool hungUp = false;
    for (int i = 0; i < 2000 && !hungUp; ++i) {
        hungUp = !port.Line(1s).has_value();
    }
    EXPECT_TRUE(hungUp);
    // Back again on a new pseudo-terminal, whose path is the next line.
    const std::string second = StartAndGetPath(sim);
    ASSERT_FALSE(second.empty());
    CPortSide replugged(second);
    EXPECT_NE(replugged.NextRmcStatus(), 0);
    EXPECT_EQ(sim.Stop(SIGTERM, 2s), 0);
}

// Writing to a pipe nobody reads waits, but SIGTERM still ends the program.
TEST(SimProgram, StopsWhileItsPipeIsFull) {
    CSimProcess sim({"--output", "-", "--speed", "0", "--seed", "7"});
    ASSERT_TRUE(sim.WaitForFullPipe(10s));
    EXPECT_EQ(sim.Stop(SIGTERM, 2s), 0);
}

}  // namespace

namespace {

// A receiver of each family: its start-up texts, its cold reset obeyed (the
// fix lost and regained), another family's cold reset ignored.
struct FamilyCase {
    const char* family;
    const char* startText;
    std::string cold;
    std::string otherCold;
};

TEST(SimProgram, EachFamilyObeysItsOwnColdResetOnly) {
    const std::string sirfCold = "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";
    const std::string mtkCold = "$PMTK103*30\r\n";
    const std::string ubxCold("\xB5\x62\x06\x04\x04\x00\xFF\xFF\x02\x00\x0E\x61", 12);
    const FamilyCase cases[] = {
        {"sirf", "$PSRFTXT,Version:", sirfCold, mtkCold},
        {"mtk", "$PMTK011,MTKGPS*08", mtkCold, sirfCold},
        {"ublox", "$GPTXT,01,01,02,u-blox ag", ubxCold, mtkCold},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.family);
        CSimProcess sim({"--speed", "40", "--seed", "8", "--family", c.family});
        const std::string path = StartAndGetPath(sim);
        ASSERT_FALSE(path.empty());
        CPortSide port(path);
        ASSERT_TRUE(port.IsOpen());
        EXPECT_EQ(RmcCountAfter(port, c.otherCold), -1) << "another family's reset obeyed";
        // The receiver restarts: its start-up texts come again (those of the
        // first second may have gone before the port was opened), the fix
        // is lost and comes back.
        ASSERT_TRUE(port.Send(c.cold));
        EXPECT_FALSE(port.LineStarting(c.startText, 3s).empty());
        EXPECT_EQ(port.NextRmcStatus(), 'V');
        EXPECT_TRUE(WaitForFix(port));
    }
}

TEST(SimProgram, IdentifyAnswersOverThePseudoTerminal) {
    {
        CSimProcess sim({"--speed", "20", "--seed", "9", "--family", "mtk", "--baud", "9600"});
        const std::string path = StartAndGetPath(sim);
        ASSERT_FALSE(path.empty());
        CPortSide port(path);
        ASSERT_TRUE(port.SetSpeed(B9600));
        ASSERT_TRUE(port.Send("$PMTK605*31\r\n"));
        const std::string answer = port.LineStarting("$PMTK705,", 3s);
        EXPECT_NE(answer.find("9600 baud"), std::string::npos) << answer;
    }
    {
        CSimProcess sim({"--speed", "20", "--seed", "9", "--family", "ublox"});
        const std::string path = StartAndGetPath(sim);
        ASSERT_FALSE(path.empty());
        CPortSide port(path);
        ASSERT_TRUE(port.Send(std::string("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8)));
        const std::string bytes = port.Raw(1500ms);
        EXPECT_NE(bytes.find("\xB5\x62\x0A\x04"), std::string::npos);
        EXPECT_NE(bytes.find("MOD=quenvar-sim any speed"), std::string::npos);
    }
}

TEST(SimProgram, SendsNothingValidUntilTheTerminalIsAtItsSpeed) {
    CSimProcess sim({"--speed", "20", "--seed", "10", "--family", "sirf", "--baud", "38400"});
    const std::string path = StartAndGetPath(sim);
    ASSERT_FALSE(path.empty());
    CPortSide port(path);
    ASSERT_TRUE(port.SetSpeed(B9600));
    // What the simulator wrote before the terminal left its first speed
    // (a pseudo-terminal starts at 38400) may still be valid: let it go by.
    port.Raw(200ms);
    const std::string noise = port.Raw(600ms);
    EXPECT_FALSE(noise.empty());
    EXPECT_EQ(noise.find('$'), std::string::npos);
    // Commands at the wrong speed are not understood either. The simulator
    // reads what it was sent before it writes its next second: two seconds of
    // noise after the command mean it has read it.
    ASSERT_TRUE(port.Send("$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n"));
    int lineFeeds = 0;
    for (int i = 0; i < 100 && lineFeeds < 20; ++i) {
        const std::string more = port.Raw(50ms);
        EXPECT_EQ(more.find('$'), std::string::npos);
        lineFeeds += static_cast<int>(std::count(more.begin(), more.end(), '\n'));
    }
    ASSERT_GE(lineFeeds, 20);
    ASSERT_TRUE(port.SetSpeed(B38400));
    EXPECT_FALSE(port.LineStarting("$GPRMC,", 3s).empty());
    EXPECT_EQ(port.NextRmcStatus(), 'A');  // the reset sent at 9600 did nothing
}

}  // namespace

namespace {

// The satellites of each second's GSV groups: "GPGSV 12" -> "el az snr".
std::vector<std::map<std::string, std::vector<std::string>>> GsvSky(const std::string& bytes) {
    std::vector<std::map<std::string, std::vector<std::string>>> seconds;
    for (const std::string& line : SplitLines(bytes)) {
        if (line.find("GGA,") == 3) {
            seconds.emplace_back();
        }
        if (line.find("GSV,") != 3 || seconds.empty()) {
            continue;
        }
        std::vector<std::string> f;
        std::size_t pos = 0;
        const std::string body = line.substr(0, line.find('*'));
        for (;;) {
            const std::size_t comma = body.find(',', pos);
            f.push_back(body.substr(pos, comma == body.npos ? comma : comma - pos));
            if (comma == body.npos) {
                break;
            }
            pos = comma + 1;
        }
        // A signal ID after the satellites (NMEA 4.10) names the band.
        const std::size_t satellites = (f.size() - 4) / 4;
        const std::string band = (f.size() - 4) % 4 == 1 ? f.back() : "";
        for (std::size_t i = 0; i < satellites; ++i) {
            const std::size_t at = 4 + 4 * i;
            seconds.back()[f[0].substr(1) + band + " " + f[at]] = {f[at + 1], f[at + 2],
                                                                    f[at + 3]};
        }
    }
    return seconds;
}

}  // namespace

// Two simulators of one seed and start time see the same sky; one with a
// C/N0 offset hears it that much weaker, and loses what falls below 20 dB-Hz.
TEST(SimProgram, TwoReceiversOfOneSeedSeeTheSameSky) {
    int status = -1;
    const std::string common =
        "--output - --speed 0 --count 90 --seed 4 --time 2025-03-01T08:00:00 "
        "--gnss gps,galileo --nmea 4.11 --bands L1,L5";
    const std::string a = Sim(common, &status);
    ASSERT_EQ(status, 0);
    const std::string b = Sim(common + " --cn0-offset -3", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Sim(common, &status), a);

    const auto skyA = GsvSky(a);
    const auto skyB = GsvSky(b);
    ASSERT_EQ(skyA.size(), 90u);
    ASSERT_EQ(skyB.size(), skyA.size());
    int compared = 0;
    int lost = 0;
    for (std::size_t k = 0; k < skyA.size(); ++k) {
        ASSERT_EQ(skyA[k].size(), skyB[k].size()) << "second " << k;
        for (const auto& [sat, look] : skyA[k]) {
            ASSERT_EQ(skyB[k].count(sat), 1u) << sat << " second " << k;
            const auto& other = skyB[k].at(sat);
            EXPECT_EQ(other[0], look[0]) << sat;
            EXPECT_EQ(other[1], look[1]) << sat;
            if (look[2].empty() || std::stoi(look[2]) == 55) {
                continue;
            }
            const int weaker = std::stoi(look[2]) - 3;
            if (weaker < 20) {
                EXPECT_EQ(other[2], "") << sat;
                ++lost;
            } else {
                EXPECT_EQ(other[2], std::to_string(weaker)) << sat;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 500);
    EXPECT_GT(lost, 0);

    const std::string help = Sim("--help", &status);
    EXPECT_NE(help.find("--cn0-offset"), std::string::npos);
    EXPECT_NE(help.find("--ttff-scale"), std::string::npos);
    for (const char* bad : {"--cn0-offset loud", "--cn0-offset 40", "--ttff-scale 0"}) {
        EXPECT_NE(SimStderr(bad, &status).find("needs a number"), std::string::npos) << bad;
        EXPECT_EQ(status, 2) << bad;
    }
}

// A receiver twice as slow: its cold start takes 76 to 84 s of its time.
TEST(SimProgram, TheTtffScaleSlowsTheFix) {
    int status = -1;
    const std::string out =
        Sim("--output - --speed 0 --count 100 --seed 3 --start cold --ttff-scale 2", &status);
    ASSERT_EQ(status, 0);
    int second = 0;
    int fixedAt = -1;
    for (const std::string& line : SplitLines(out)) {
        if (line.rfind("$GPRMC,", 0) == 0) {
            ++second;
            if (fixedAt < 0 && line.find(",A,") != std::string::npos) {
                fixedAt = second;
            }
        }
    }
    EXPECT_GE(fixedAt, 76);
    EXPECT_LE(fixedAt, 84);
}
