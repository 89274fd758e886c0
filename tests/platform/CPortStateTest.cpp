// What a port's device is to the program, in the words the user reads.
#include "platform/CPortState.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CPosixSerialLayer.h"
#include "platform/PtyPair.h"

// POSIX leaves this declaration to the program; it hands the test's environment to the spawned
// children.
extern char** environ;

namespace {

using Kind = CPortState::Kind;

struct TextCase {
    const char* name;
    // The errno of the attempt to open the device; 0 means that it opened.
    int error;
    // Owner, group and mode. Left empty, the text stays a bare "no permission", as there is nobody
    // to name.
    CPortState::Access access;
    // May be empty even when the device is busy; the text then says "another program".
    std::vector<CPortState::Holder> holders;
    Kind kind;
    const char* text;
};

TEST(PortState, TellsTheStateAndWhatToDoAboutIt) {
    // The permission rows turn on the mode bits. 0660 lets group dialout read and write, so
    // joining it helps; 0620 gives group tty writing alone, so only the owner is named. Group root
    // is never suggested, even with 0660. Mode 0000 lets in neither owner nor group, so the text
    // just lists the facts.
    const TextCase cases[] = {
        {"opens", 0, {}, {}, Kind::Free, "free"},
        {"lock of one process",
         EWOULDBLOCK,
         {},
         {{812, "gpsd"}},
         Kind::InUse,
         "in use by process 812 (gpsd)"},
        {"exclusive, two processes",
         EBUSY,
         {},
         {{812, "gpsd"}, {901, "minicom"}},
         Kind::InUse,
         "in use by processes 812 (gpsd), 901 (minicom)"},
        {"holder not visible", EBUSY, {}, {}, Kind::InUse, "in use by another program"},
        {"group may open it",
         EACCES,
         {"root", "dialout", 0660},
         {},
         Kind::NoPermission,
         "no permission: the device belongs to group dialout; `sudo usermod -aG dialout $USER` "
         "adds you to it (log in again afterwards)"},
        {"pseudo-terminal of another user",
         EACCES,
         {"alice", "tty", 0620},
         {},
         Kind::NoPermission,
         "no permission: only user alice may open it (group tty, mode 0620)"},
        {"group root is no advice",
         EACCES,
         {"root", "root", 0660},
         {},
         Kind::NoPermission,
         "no permission: only user root may open it (group root, mode 0660)"},
        {"nobody may",
         EPERM,
         {"root", "dialout", 0},
         {},
         Kind::NoPermission,
         "no permission (owner root, group dialout, mode 0000)"},
        {"owner unknown", EACCES, {}, {}, Kind::NoPermission, "no permission"},
        {"not a tty", ENOTTY, {}, {}, Kind::NotSerial, "not a serial device"},
        {"no file", ENOENT, {}, {}, Kind::Missing, "no such device"},
        {"no UART behind it", ENXIO, {}, {}, Kind::Missing, "no such device"},
        {"driver gone", ENODEV, {}, {}, Kind::Missing, "no such device"},
        {"other error", EIO, {}, {}, Kind::Unusable, "cannot be opened: Input/output error"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CPortState state = CPortState::FromError(c.error, c.access, c.holders);
        EXPECT_EQ(state.GetKind(), c.kind);
        EXPECT_EQ(state.IsFree(), c.kind == Kind::Free);
        EXPECT_EQ(state.Text(), c.text);
    }
}

// Waits until process `pid` runs `command` (a spawned child has exec'd).
bool WaitForCommand(pid_t pid, const std::string& command) {
    // The limit turns a child that never gets to its command into a failed assertion instead of a
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // Opened anew each round to read the current name; before its exec a child may still carry
        // the test's own. Linux cuts this name to 15 characters, so a longer `command` would never
        // match.
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string line;
        if (std::getline(in, line) && line == command) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(PortState, FindsTheProcessesThatHoldTheDevice) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // The child inherits the test's descriptor of the pty's slave side; the
    // other child keeps the master too, as a simulator does, which makes it
    // the other side of the pty and no holder of this one.
    char sleepPath[] = "/bin/sleep";
    // Long enough to outlast the search; both children are killed below, so the test does not wait
    // for it.
    char seconds[] = "60";
    char* argv[] = {sleepPath, seconds, nullptr};
    posix_spawn_file_actions_t slaveOnly;
    posix_spawn_file_actions_init(&slaveOnly);
    // Without this the first child would keep the master as well and count as the other side,
    // leaving no holder to find.
    posix_spawn_file_actions_addclose(&slaveOnly, pty.Master());
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, sleepPath, &slaveOnly, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&slaveOnly);
    pid_t otherSide = 0;
    // No file actions here: this child has the slave open too, and must be left out only because
    // it also has the master.
    ASSERT_EQ(posix_spawn(&otherSide, sleepPath, nullptr, nullptr, argv, environ), 0);
    // The holder is compared by name, so the search must wait until the children run as "sleep".
    ASSERT_TRUE(WaitForCommand(child, "sleep"));
    ASSERT_TRUE(WaitForCommand(otherSide, "sleep"));

    const std::vector<CPortState::Holder> holders = CPortState::FindHolders(pty.Path());
    for (const pid_t pid : {child, otherSide}) {
        kill(pid, SIGKILL);
        // Waiting for the end, and not just sending the signal, makes sure the child's descriptors
        // are closed before the next search expects an empty list.
        waitpid(pid, nullptr, 0);
    }
    // This process holds it too, but is never its own holder.
    EXPECT_EQ(holders, (std::vector<CPortState::Holder>{{child, "sleep"}}));

    EXPECT_TRUE(CPortState::FindHolders(pty.Path()).empty());
    EXPECT_TRUE(CPortState::FindHolders("/nonexistent-quenvar-tty").empty());

    // With the children gone no holder is found, so EBUSY falls back to the wording without a
    // process.
    const CPortState state = CPortState::Of(pty.Path(), EBUSY);
    EXPECT_EQ(state.Text(), "in use by another program");
}

// Examine's text for `path` as the unprivileged user nobody sees it, from a
// child that gives up root.
std::string ExamineAsNobody(const std::string& path) {
    int out[2];
    if (pipe(out) != 0) {
        return "pipe failed";
    }
    // A process that gives up root this way cannot take it back, so a child does it and sends the
    // text through the pipe.
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string text = "could not become nobody";
        // The order matters: clearing the groups and setting the gid need root, which setuid gives
        // up. A supplementary group left in place could still let the child open the device.
        if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
            text = CPosixSerialLayer::Examine(path).Text();
        }
        const ssize_t written = write(out[1], text.data(), text.size());
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be printed twice.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // While the parent holds a write end itself, read() never reports the end and the loop below
    // would hang.
    close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    waitpid(child, nullptr, 0);
    return text;
}

TEST(PortState, AnUnprivilegedUserIsToldWhichGroupToJoin) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as nobody";
    }
    const group* dialout = getgrnam("dialout");
    if (dialout == nullptr) {
        GTEST_SKIP() << "no group dialout on this system";
    }
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // Nobody is neither root nor in dialout, so the open is refused, while mode 0660 makes joining
    // the group worth advising.
    ASSERT_EQ(fchown(pty.Slave(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(fchmod(pty.Slave(), 0660), 0);
    EXPECT_EQ(ExamineAsNobody(pty.Path()),
              "no permission: the device belongs to group dialout; `sudo usermod -aG dialout "
              "$USER` adds you to it (log in again afterwards)");

    // Without the group bits dialout no longer helps, so the advice gives way to naming the owner.
    ASSERT_EQ(fchmod(pty.Slave(), 0600), 0);
    EXPECT_EQ(ExamineAsNobody(pty.Path()),
              "no permission: only user root may open it (group dialout, mode 0600)");
    // Any user may normally open /dev/null, so here the refusal comes from its not being a
    // terminal.
    EXPECT_EQ(ExamineAsNobody("/dev/null"), "not a serial device");
}

}  // namespace
