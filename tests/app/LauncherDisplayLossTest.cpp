// The real quenvar binary on an X server of the test's own that dies under
// it: the program ends as the close box ends it (the log holding every line
// that was shown, the port's settings back and its exclusive flag off, the
// simulator ended by the program), with exit status 1.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ProgramChild.h"
#include "XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A folder of the test's own as the program's home: its settings, its
// documents folder (where the log goes) and its runtime folder.
class HomeFolder {
public:
    HomeFolder() {
        char path[] = "/tmp/quenvar-i23-display-XXXXXX";
        if (mkdtemp(path)) {
            m_path = path;
            mkdir((m_path + "/run").c_str(), 0700);
        }
    }
    ~HomeFolder() {
        if (!m_path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
        }
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::vector<std::string> Environment(const std::string& display) const {
        return {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + m_path,
                "XDG_CONFIG_HOME=" + m_path + "/config", "XDG_RUNTIME_DIR=" + m_path + "/run"};
    }

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log's lines with their line endings, without the program's own (the
// header and the marker lines, which start with "# ").
std::vector<std::string> ReceivedLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end == std::string::npos ? end : end + 1 - start);
        if (line.rfind("# ", 0) != 0) {
            lines.push_back(line);
        }
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
}

int CountRmc(const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& line : lines) {
        n += line.rfind("$GPRMC,", 0) == 0 ? 1 : 0;
    }
    return n;
}

// The count of the last window title the program printed; -1 when none.
int LastTitleCount(const std::vector<std::string>& lines) {
    int count = -1;
    for (const std::string& line : lines) {
        if (line.rfind("Quenvar   TTFF : ", 0) == 0) {
            count = std::stoi(line.substr(17));
        }
    }
    return count;
}

std::function<bool(const std::string&)> TitleAtLeast(int count) {
    return [count](const std::string& line) {
        return line.rfind("Quenvar   TTFF : ", 0) == 0 && std::stoi(line.substr(17)) >= count;
    };
}

bool StartsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

// The path of the log the program started ("log: PATH"); empty when none.
std::string LogPath(ProgramChild& quenvar) {
    const std::optional<std::string> line =
        quenvar.WaitForLine([](const std::string& l) { return StartsWith(l, "log: "); }, 20000);
    return line ? line->substr(5) : std::string();
}

#define SKIP_WITHOUT_XVFB()                                                                  \
    if (XvfbServer::Program().empty()) {                                                     \
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it): the program " \
                        "cannot be run on an X server of the test's own";                    \
    }

// The receiver keeps sending void RMC sentences, each with a time of its own,
// until the X server is killed; the window counts each in its title and logs
// it. The program has to end within a few seconds with status 1, and the log
// has to hold the lines it received in order, whole, at least up to the last
// title it showed; the port has the settings it had before OPEN and no
// exclusive flag.
TEST(LauncherDisplayLoss, EndsAsTheCloseBoxDoesWithTheLogWholeAndThePortRestored) {
    SKIP_WITHOUT_XVFB();
    XvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().empty()) << xvfb.Error();
    HomeFolder home;
    ASSERT_FALSE(home.Path().empty());

    PtyPair pty;
    const termios known = KnownSettings(pty.Slave());
    ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &known), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);

    ProgramChild quenvar(QUENVAR_BINARY,
                         {"--port", "COM1=" + pty.SlavePath(), "--test-until-fix", "120",
                          "--test-log"},
                         home.Environment(xvfb.Display()), home.Path() + "/err");
    const std::string log = LogPath(quenvar);
    ASSERT_FALSE(log.empty()) << ReadFile(home.Path() + "/err");

    std::atomic<bool> stop{false};
    std::vector<std::string> sent;
    std::thread receiver([&] {
        for (int i = 0; !stop; ++i) {
            char time[16];
            std::snprintf(time, sizeof time, "%02d%02d%02d.%03d", i / 3600000 % 24,
                          i / 60000 % 60, i / 1000 % 60, i % 1000);
            const std::string line = Sentence(std::string("GPRMC,") + time + ",V,,,,,,,251226,,,N");
            std::size_t done = 0;
            while (done < line.size() && !stop) {
                pollfd out{pty.Master(), POLLOUT, 0};
                if (poll(&out, 1, 20) > 0) {
                    const ssize_t n = write(pty.Master(), line.data() + done, line.size() - done);
                    done += n > 0 ? static_cast<std::size_t>(n) : 0;
                }
            }
            // What went out of a line cut by the stop is sent too.
            if (done > 0) {
                sent.push_back(line.substr(0, done));
            }
            if (i % 20 == 19) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));  // about 4000 lines/s
            }
        }
    });
    const bool counted = quenvar.WaitForLine(TitleAtLeast(500), 20000).has_value();
    xvfb.Kill();
    const Clock::time_point killed = Clock::now();
    stop = true;
    receiver.join();
    ASSERT_TRUE(counted) << "the window did not count the sentences";

    const std::optional<int> status = quenvar.Wait(5000);
    ASSERT_TRUE(status.has_value()) << "the program did not end within 5 s of the display";
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
    quenvar.ReadToEnd(1000);
    const std::string err = ReadFile(home.Path() + "/err");
    EXPECT_NE(err.find("X11"), std::string::npos) << err;
    RecordProperty("EndedAfterMs", static_cast<int>(ms));

    const std::vector<std::string> logged = ReceivedLines(ReadFile(log));
    ASSERT_LE(logged.size(), sent.size());
    for (std::size_t i = 0; i < logged.size(); ++i) {
        // The program's last read may have ended inside a line (a busy
        // machine lets the bytes queue up, and a read takes what fits): the
        // log's last line is then the start of that line, as received.
        const bool cut = i + 1 == logged.size() && logged[i].back() != '\n';
        if (cut) {
            ASSERT_EQ(logged[i], sent[i].substr(0, logged[i].size())) << "the log's last line";
        } else {
            ASSERT_EQ(logged[i], sent[i]) << "line " << i << " of the log";
        }
    }
    const int shown = LastTitleCount(quenvar.Lines());
    EXPECT_GE(CountRmc(logged), shown) << "the log lacks lines the window showed";

    termios after{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
    ExpectSameSettings(after, before);
    int exclusive = -1;
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the exclusive flag was left on the port";
}

#ifdef QUENVAR_SIM_BINARY

// With --simulate the program ends its simulator itself on the way out, as
// it does after the close box: the test takes the orphans of its
// descendants, so a simulator left to the kernel's parent-death signal would
// end as the test's child, not the program's.
TEST(LauncherDisplayLoss, TheProgramEndsItsSimulatorAndKeepsTheLogWhole) {
    SKIP_WITHOUT_XVFB();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    XvfbServer xvfb;
    ASSERT_FALSE(xvfb.Display().empty()) << xvfb.Error();
    HomeFolder home;
    ASSERT_FALSE(home.Path().empty());

    // A cold start at five times the speed: no fix for about eight seconds.
    ProgramChild quenvar(QUENVAR_BINARY,
                         {"--simulate", "--sim-option=--start=cold", "--sim-option=--speed=5",
                          "--test-until-fix", "120", "--test-log"},
                         home.Environment(xvfb.Display()), home.Path() + "/err");
    const std::optional<std::string> started = quenvar.WaitForLine(
        [](const std::string& l) { return StartsWith(l, "quenvar: receiver simulator on "); },
        20000);
    ASSERT_TRUE(started) << ReadFile(home.Path() + "/err");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*started, m, std::regex("process (\\d+)\\)"))) << *started;
    const pid_t simulator = static_cast<pid_t>(std::stol(m[1]));
    const std::string log = LogPath(quenvar);
    ASSERT_FALSE(log.empty()) << ReadFile(home.Path() + "/err");
    ASSERT_TRUE(quenvar.WaitForLine(TitleAtLeast(5), 20000));

    xvfb.Kill();
    const std::optional<int> status = quenvar.Wait(5000);
    ASSERT_TRUE(status.has_value()) << "the program did not end within 5 s of the display";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
    quenvar.ReadToEnd(1000);

    // Ended and waited for by the program: never the test's to wait for.
    usleep(500000);
    const pid_t orphan = waitpid(simulator, nullptr, WNOHANG);
    const int error = errno;
    EXPECT_EQ(orphan, -1) << "the program left its simulator to end on its own";
    if (orphan == -1) {
        EXPECT_EQ(error, ECHILD);
    } else if (orphan == 0) {
        kill(simulator, SIGKILL);
        waitpid(simulator, nullptr, 0);
    }

    const std::string text = ReadFile(log);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the log ends in a cut line";
    EXPECT_GE(CountRmc(ReceivedLines(text)), LastTitleCount(quenvar.Lines()))
        << "the log lacks lines the window showed";
}

#endif

}  // namespace
