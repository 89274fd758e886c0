// The real quenvar binary ended by a signal: it closes as the close box
// closes it, so the port gets back the settings it had and the simulator
// ends with the program.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <cstring>
#include <optional>
#include <string>

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "AppTestSupport.h"
#include "ProgramChild.h"

namespace {

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

QProcessEnvironment Environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

class LauncherSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(LauncherSignalTest, EndsAsTheCloseBoxDoesAndRestoresThePort) {
    PtyPair pty;
    const termios known = KnownSettings(pty.Slave());
    ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &known), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);
    ASSERT_EQ(cfgetospeed(&before), B4800);

    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral(QUENVAR_BINARY),
            {"--port", QString::fromStdString("COM1=" + pty.SlavePath()), "--test-until-fix",
             "120"});
    ASSERT_TRUE(p.waitForStarted(5000));
    // The port is open once it runs at the program's 9600 baud.
    const bool opened = WaitUntil(
        [&] {
            termios now{};
            return tcgetattr(pty.Slave(), &now) == 0 && cfgetospeed(&now) == B9600;
        },
        20000);
    if (!opened) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "the port was not opened: " << p.readAllStandardError().toStdString();
    }

    ASSERT_EQ(kill(static_cast<pid_t>(p.processId()), GetParam().signal), 0);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << "the self test ends without a fix";
    EXPECT_FALSE(p.readAllStandardError().contains("message:"));

    termios after{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
    ExpectSameSettings(after, before);
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

// A receiver that holds XOFF at 38400 baud: the first good sentence makes
// the window write its identify queries, which the tty cannot send. SIGTERM
// still ends the program within a few seconds (a write gives up after its
// timeout, and the event loop then closes the window), with the port's
// settings back and no exclusive flag.
TEST(LauncherSignalXoff, SigtermEndsTheWindowStuckInAWriteAt38400) {
    PtyPair pty;
    const termios known = KnownSettings(pty.Slave());
    ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &known), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);

    // No remembered choices: the family is detected, so the first good
    // sentence asks every family who it is.
    char config[] = "/tmp/quenvar-i23-xoff-XXXXXX";
    ASSERT_NE(mkdtemp(config), nullptr);
    ProgramChild quenvar(QUENVAR_BINARY,
                         {"--port", "COM1=" + pty.SlavePath(), "--baud", "38400",
                          "--test-until-fix", "120"},
                         {"QT_QPA_PLATFORM=offscreen", std::string("XDG_CONFIG_HOME=") + config},
                         "/dev/null");
    // Open, with XON/XOFF on, at 38400 baud.
    ASSERT_TRUE(WaitUntil(
        [&] {
            termios now{};
            return tcgetattr(pty.Slave(), &now) == 0 && cfgetospeed(&now) == B38400 &&
                   (now.c_iflag & IXON) != 0;
        },
        20000))
        << "the port was not opened at 38400 baud";
    pty.Send("\x13");  // XOFF, and never XON
    usleep(100000);
    pty.Send(Sentence("GPGGA,120000.000,,,,,0,00,,,M,,M,,0000"));
    usleep(50000);  // the write has begun
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(quenvar.Pid(), SIGTERM), 0);
    const std::optional<int> status = quenvar.Wait(5000);
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the program within 5 s";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - signalled)
                        .count();
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;

    termios after{};
    ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
    ExpectSameSettings(after, before);
    int exclusive = -1;
    ASSERT_EQ(ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    std::filesystem::remove_all(config);
}

// Waits up to `ms` for the child to end; its wait status, or -1.
int WaitChild(pid_t pid, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        usleep(10000);
    }
    return -1;
}

// A crash or an abort cannot end the program as the close box does, but the
// port still gets its settings back; SIGXFSZ (a file-size limit) is ignored,
// so that a write over the limit fails and is reported, and the program goes
// on until it is ended.
TEST(LauncherFatalSignal, ACrashRestoresThePortAndSigxfszIsIgnored) {
    for (const int signal : {SIGSEGV, SIGABRT, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signal));
        PtyPair pty;
        const termios known = KnownSettings(pty.Slave());
        ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &known), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);

        const std::string port = "COM1=" + pty.SlavePath();
        const pid_t pid = fork();
        if (pid == 0) {
            // No core file (writing one makes a crash slow); the sanitizers
            // leave the signals alone.
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("ASAN_OPTIONS", "handle_segv=0:handle_abort=0", 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(QUENVAR_BINARY, QUENVAR_BINARY, "--port", port.c_str(), "--test-until-fix",
                  "120", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        const bool opened = WaitUntil(
            [&] {
                termios now{};
                return tcgetattr(pty.Slave(), &now) == 0 && cfgetospeed(&now) == B9600;
            },
            20000);
        if (!opened) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "the port was not opened";
        }
        ASSERT_EQ(kill(pid, signal), 0);
        int status = -1;
        if (signal == SIGXFSZ) {
            status = WaitChild(pid, 500);
            EXPECT_EQ(status, -1) << "SIGXFSZ ended the program";
            if (status == -1) {
                kill(pid, SIGTERM);
            }
        }
        if (status == -1) {
            status = WaitChild(pid, 10000);
        }
        if (status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "the program did not end";
        }
        if (signal == SIGXFSZ) {
            EXPECT_TRUE(WIFEXITED(status)) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        }
        termios after{};
        ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
        ExpectSameSettings(after, before);
    }
}

// A settings file that is a FIFO (which would hang the program in open())
// or is over 1 MB is not read: one line says so, and the program runs as
// without settings.
TEST(LauncherSettingsFile, AFifoOrAHugeSettingsFileIsIgnoredWithOneLine) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "2 MB");
        char folder[] = "/tmp/quenvar-i23-settings-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string dir = std::string(folder) + "/quenvar";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        const std::string ini = dir + "/quenvar.ini";
        if (fifo) {
            ASSERT_EQ(mkfifo(ini.c_str(), 0644), 0);
        } else {
            FILE* f = std::fopen(ini.c_str(), "w");
            ASSERT_NE(f, nullptr);
            const std::string line = "[receivers]\n" + std::string(2 * 1024 * 1024, 'x') + "\n";
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
        PtyPair pty;
        const std::string port = "COM1=" + pty.SlavePath();
        const std::string err = std::string(folder) + "/err";
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("XDG_CONFIG_HOME", folder, 1);
            const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDERR_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl(QUENVAR_BINARY, QUENVAR_BINARY, "--port", port.c_str(), "--test-until-fix", "2",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        const int status = WaitChild(pid, 20000);
        if (status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        EXPECT_TRUE(status != -1 && WIFEXITED(status)) << "the program hung at start-up";
        std::ifstream in(err);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string line = "quenvar: settings file " + ini +
                                 (fifo ? " is not a regular file" : " is larger than 1 MB") +
                                 "; it is ignored\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << "said more than once: " << said;
        std::filesystem::remove_all(folder);
    }
}

#ifdef QUENVAR_SIM_BINARY

// The simulator child is ended by the program on its way out, not left to
// the kernel's parent-death signal.
TEST(LauncherSignal, SimulatorEndsWithTheProgram) {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral(QUENVAR_BINARY), {"--simulate", "--test-until-fix", "120"});
    ASSERT_TRUE(p.waitForStarted(5000));
    // The self test prints the first title once the dialog runs.
    QString out;
    ASSERT_TRUE(WaitUntil(
        [&] {
            p.waitForReadyRead(50);
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
            return out.contains("Quenvar   TTFF : 0");
        },
        20000))
        << out.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("process (\\d+)\\)")).match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const auto pid = static_cast<pid_t>(m.captured(1).toLongLong());
    ASSERT_GT(pid, 0);

    ASSERT_EQ(kill(static_cast<pid_t>(p.processId()), SIGTERM), 0);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(WaitUntil([pid] { return kill(pid, 0) != 0; }, 3000));
}

#endif

}  // namespace
