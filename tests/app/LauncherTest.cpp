// The real quenvar binary: its options, and end to end with --simulate until
// the title shows a fixed TTFF.

#include <atomic>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "AppTestSupport.h"

namespace {

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

QProcessEnvironment Environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The program remembers choices per port: never in the user's folder.
    static QTemporaryDir config;
    env.insert("XDG_CONFIG_HOME", config.path());
    return env;
}

RunResult RunProgram(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(program, args);
    RunResult r;
    if (!p.waitForStarted(5000)) {
        r.err = "did not start";
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

RunResult RunQuenvar(const QStringList& args, int timeoutMs = 10000) {
    return RunProgram(QStringLiteral(QUENVAR_BINARY), args, timeoutMs);
}

// The line of `out` that begins with `start`, empty when there is none.
QString LineStarting(const QString& out, const QString& start) {
    for (const QString& line : out.split('\n')) {
        if (line.startsWith(start)) {
            return line;
        }
    }
    return {};
}

// The simulator's process id from the line --simulate prints.
qint64 SimulatorPid(const QString& out) {
    const QRegularExpression re(
        QStringLiteral("^quenvar: receiver simulator on COM\\d+ \\(/dev/\\S+, process (\\d+)\\)$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

bool Ended(qint64 pid) {
    return WaitUntil([pid] { return kill(static_cast<pid_t>(pid), 0) != 0; }, 2000);
}

struct OptionCase {
    const char* name;
    QStringList args;
    int exitCode;
    const char* stdoutHas;  // "" for nothing to look for
    const char* stderrHas;
};

// Test names show the case's name, not its bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(LauncherOptionTest, ExitsWithItsStatusAndText) {
    const OptionCase& oc = GetParam();
    const RunResult r = RunQuenvar(oc.args);
    EXPECT_EQ(r.exitCode, oc.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(oc.stdoutHas))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(oc.stderrHas))) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Options, LauncherOptionTest,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, 0, "--port COMn=PATH", ""},
        OptionCase{"Version", {"--version"}, 0, "quenvar 0.1.0", ""},
        OptionCase{"ListPortsWithAnExplicitPort",
                   {"--port", "COM42=/dev/null", "--list-ports"},
                   0,
                   "COM42",
                   ""},
        OptionCase{"UnknownOption", {"--bogus"}, 2, "", "unknown option --bogus"},
        OptionCase{"PortNumberOutOfRange", {"--port", "COM100=/dev/null"}, 2, "", "--port"},
        OptionCase{"SameNumberTwice",
                   {"--port", "COM3=/dev/null", "--port", "COM3=/dev/zero"},
                   2,
                   "",
                   "--port COM3=/dev/zero"},
        OptionCase{"StrayArgumentWithWindow", {"stray"}, 2, "", "unknown argument stray"},
        OptionCase{"StrayArgumentWithListPorts",
                   {"--list-ports", "extra"},
                   2,
                   "",
                   "unknown argument extra"},
        OptionCase{"StrayArgumentAfterAPort",
                   {"--port", "COM5=/dev/null", "extra", "--list-ports"},
                   2,
                   "",
                   "unknown argument extra"}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

// Every wrong command line is one line and the pointer to --help, whether the
// option parser or the port table refused it.
TEST(LauncherOptions, AWrongCommandLineSaysWhyAndPointsToHelp) {
    const QString portRule = QStringLiteral(
        ": expected COMn=PATH with n from 1 to 99, each number and path given once\n");
    const struct {
        QStringList args;
        QString why;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus\n"},
        {{"--port", "COM0=/dev/null"}, "--port COM0=/dev/null" + portRule},
        {{"--port", "COM100=/dev/null"}, "--port COM100=/dev/null" + portRule},
        {{"--port", "COM3"}, "--port COM3" + portRule},
        {{"--port", "COM3="}, "--port COM3=" + portRule},
        {{"--port", "COM3=/dev/null", "--port", "COM4=/dev/null"},
         "--port COM4=/dev/null" + portRule},
    };
    for (const auto& c : cases) {
        const RunResult r = RunQuenvar(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err, "quenvar: " + c.why + "Try 'quenvar --help'.\n")
            << c.args.join(' ').toStdString();
    }
}

// A port the user names that cannot be opened is not replaced by another one:
// nothing is selected, OPEN says so, and standard error tells why.
TEST(LauncherPorts, ANamedPortThatDoesNotOpenLeavesNothingSelected) {
    const RunResult r = RunQuenvar({"--port", "COM1=/dev/null", "--test-until-fix", "4"});
    EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("quenvar: COM1 (/dev/null) left out: not a serial device\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("message: Error : no port selected!!")) << r.err.toStdString();
}

// The first port given with --port that the probe kept is selected, not the
// first of the list: here COM5, where the receiver has a fix, over COM2.
TEST(LauncherPorts, TheFirstNamedPortThatOpensIsSelected) {
    PtyPair com5, com2;
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        com5.SendUntil(Sentence("GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,"),
                       stop);
    });
    const RunResult r = RunQuenvar(
        {"--port", "COM1=/dev/null", "--port", QString::fromStdString("COM5=" + com5.SlavePath()),
         "--port", QString::fromStdString("COM2=" + com2.SlavePath()), "--test-until-fix", "20"},
        30000);
    stop = true;
    receiver.join();
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("quenvar: COM1 (/dev/null) left out: not a serial device\n"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("COM5")) << r.err.toStdString();
}

// --list-ports tells each port's state: free; held with a lock by another
// process, named from /proc; held with the exclusive flag (here by this test);
// not a serial device.
TEST(LauncherPorts, ListPortsTellsEachPortsState) {
    PtyPair free, locked, exclusive;
    QProcess holder;
    holder.start("flock", {"--nonblock", "--no-fork", QString::fromStdString(locked.SlavePath()),
                           "sh", "-c", "echo held; exec sleep 60"});
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(
        WaitUntil([&] { return holder.canReadLine() || holder.waitForReadyRead(50); }, 5000));
    ASSERT_EQ(holder.readLine(), "held\n");
    const qint64 holderPid = holder.processId();
    // The flag's holder is a program on the slave side alone: this test holds
    // the pty's master, which makes it the other side, never a holder.
    ASSERT_EQ(ioctl(exclusive.Slave(), TIOCEXCL), 0);
    QProcess flagHolder;
    flagHolder.setStandardInputFile(QString::fromStdString(exclusive.SlavePath()));
    flagHolder.start("sleep", {"60"});
    ASSERT_TRUE(flagHolder.waitForStarted(5000));
    const qint64 flagHolderPid = flagHolder.processId();

    const RunResult r = RunQuenvar(
        {"--port", "COM1=/dev/null", "--port", QString::fromStdString("COM2=" + free.SlavePath()),
         "--port", QString::fromStdString("COM3=" + locked.SlavePath()), "--port",
         QString::fromStdString("COM4=" + exclusive.SlavePath()), "--list-ports"});
    holder.kill();
    holder.waitForFinished(5000);
    flagHolder.kill();
    flagHolder.waitForFinished(5000);
    ioctl(exclusive.Slave(), TIOCNXCL);

    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto path = [](const PtyPair& pty) { return QString::fromStdString(pty.SlavePath()); };
    EXPECT_EQ(LineStarting(r.out, "COM1 "), "COM1    /dev/null: not a serial device");
    EXPECT_EQ(LineStarting(r.out, "COM2 "), "COM2    " + path(free) + "  pseudo-terminal: free");
    const QString com3 = LineStarting(r.out, "COM3 ");
    EXPECT_TRUE(com3.startsWith("COM3    " + path(locked) + "  pseudo-terminal: in use by process"))
        << com3.toStdString();
    EXPECT_TRUE(com3.contains(QString::number(holderPid) + " (sleep)")) << com3.toStdString();
    const QString com4 = LineStarting(r.out, "COM4 ");
    EXPECT_TRUE(
        com4.startsWith("COM4    " + path(exclusive) + "  pseudo-terminal: in use by process"))
        << com4.toStdString();
    EXPECT_TRUE(com4.contains(QString::number(flagHolderPid) + " (sleep)"))
        << com4.toStdString();
    EXPECT_FALSE(com4.contains(QString::number(getpid()) + " (")) << com4.toStdString();
}

// A user who may not open a device is told which group to join and how.
TEST(LauncherPorts, ListPortsTellsAnUnprivilegedUserWhichGroupToJoin) {
    const group* dialout = getgrnam("dialout");
    if (geteuid() != 0 || dialout == nullptr ||
        QStandardPaths::findExecutable("setpriv").isEmpty()) {
        GTEST_SKIP() << "needs root, the group dialout and setpriv";
    }
    PtyPair pty;
    ASSERT_EQ(fchown(pty.Slave(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(fchmod(pty.Slave(), 0660), 0);
    const RunResult r =
        RunProgram("setpriv",
                   {"--reuid=65534", "--regid=65534", "--clear-groups",
                    QStringLiteral(QUENVAR_BINARY), "--port", "COM1=/dev/null", "--port",
                    QString::fromStdString("COM2=" + pty.SlavePath()), "--list-ports"},
                   10000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(LineStarting(r.out, "COM1 "), "COM1    /dev/null: not a serial device");
    EXPECT_EQ(LineStarting(r.out, "COM2 "),
              "COM2    " + QString::fromStdString(pty.SlavePath()) +
                  "  pseudo-terminal: no permission: the device belongs to group dialout; `sudo "
                  "usermod -aG dialout $USER` adds you to it (log in again afterwards)");
}

#ifdef QUENVAR_SIM_BINARY

// The real program on the real simulator over a pseudo-terminal: the title
// counts from 0 up to the fix and the simulator ends with the program.
TEST(LauncherEndToEnd, SimulateUntilTheTitleShowsAFixedTtff) {
    const RunResult r = RunQuenvar({"--simulate", "--test-until-fix", "60"}, 90000);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("message:")) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[1], "Quenvar   TTFF : 0");
    const QRegularExpression title(QStringLiteral("^Quenvar   TTFF : (\\d+)$"));
    const QRegularExpressionMatch last = title.match(lines.back());
    ASSERT_TRUE(last.hasMatch()) << lines.back().toStdString();
    EXPECT_GE(last.captured(1).toInt(), 1);
    // Every title in between counts up by one.
    for (int i = 2; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], QString::asprintf("Quenvar   TTFF : %d", i - 1));
    }
    const qint64 pid = SimulatorPid(r.out);
    ASSERT_GT(pid, 0) << r.out.toStdString();
    EXPECT_TRUE(Ended(pid));
}

// A receiver of today through --sim-option: four constellations in NMEA 4.11
// on two bands, from a cold start (ten times as fast). No message box, and the
// title counts the combined $GNRMC up to the fix.
TEST(LauncherEndToEnd, EveryConstellationFromAColdStart) {
    const RunResult r = RunQuenvar(
        {"--simulate", "--sim-option=--gnss=gps,glonass,galileo,beidou", "--sim-option=--nmea=4.11",
         "--sim-option", "--bands=L1,L5", "--sim-option=--start=cold", "--sim-option=--speed=10",
         "--test-until-fix", "60"},
        90000);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("message:")) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << r.out.toStdString();
    const QRegularExpression title(QStringLiteral("^Quenvar   TTFF : (\\d+)$"));
    const QRegularExpressionMatch last = title.match(lines.back());
    ASSERT_TRUE(last.hasMatch()) << lines.back().toStdString();
    // A cold start takes 38 to 42 s; the first seconds may pass before OPEN.
    EXPECT_GE(last.captured(1).toInt(), 30);
    EXPECT_LE(last.captured(1).toInt(), 42);
}

// --simulate --sim-option=--unplug-at=N: the program follows the simulator to
// its new pseudo-terminal and the data goes on there (a receiver that never
// fixes, so that the run lasts; the title counts on after the return).
TEST(LauncherEndToEnd, TheSimulatorUnpluggedIsOpenedAgainOnItsNewTerminal) {
    const RunResult r = RunQuenvar({"--simulate", "--sim-option=--unplug-at=6",
                                    "--sim-option=--unplug-for=2", "--sim-option=--speed=2",
                                    "--sim-option=--mask=90", "--test-until-fix", "12"},
                                   60000);
    EXPECT_FALSE(r.err.contains("message:")) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    const QRegularExpressionMatch simulator =
        QRegularExpression(QStringLiteral("receiver simulator on (COM\\d+) ")).match(r.out);
    ASSERT_TRUE(simulator.hasMatch()) << r.out.toStdString();
    const QString port = simulator.captured(1);
    const qsizetype gone = lines.indexOf(port + QStringLiteral(": device gone"));
    qsizetype back = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith("reopened " + port + " (/dev/pts/")) {
            back = i;
        }
    }
    ASSERT_GE(gone, 0) << r.out.toStdString();
    ASSERT_GT(back, gone) << r.out.toStdString();
    // The count went on after the return.
    const QRegularExpression title(QStringLiteral("^Quenvar   TTFF : (\\d+)$"));
    int before = -1;
    for (qsizetype i = 0; i < gone; ++i) {
        if (const auto m = title.match(lines[i]); m.hasMatch()) {
            before = m.captured(1).toInt();
        }
    }
    const QRegularExpressionMatch last = title.match(lines.back());
    ASSERT_TRUE(last.hasMatch()) << r.out.toStdString();
    EXPECT_GT(last.captured(1).toInt(), before) << r.out.toStdString();
}

// Killed outright, the program still takes the simulator with it.
TEST(LauncherEndToEnd, SimulatorEndsWhenTheProgramIsKilled) {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral(QUENVAR_BINARY), {"--simulate"});
    ASSERT_TRUE(p.waitForStarted(5000));
    QString out;
    ASSERT_TRUE(WaitUntil(
        [&] {
            p.waitForReadyRead(50);
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
            return SimulatorPid(out) > 0;
        },
        10000))
        << out.toStdString();
    const qint64 pid = SimulatorPid(out);
    EXPECT_EQ(kill(static_cast<pid_t>(pid), 0), 0);
    kill(static_cast<pid_t>(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_TRUE(Ended(pid));
}

#endif

}  // namespace
