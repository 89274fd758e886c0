/*
 * Starts an Xvfb child process on a display number that the server picks itself, and ends it
 * again. The constructor looks the program up on PATH, forks, and reads the number back over a
 * pipe; when that fails, the display stays empty and m_error holds the reason. The process id is
 * the shared state: Kill() sets it to -1, so a call from a test followed by the destructor signals
 * the child once.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string XvfbServer::Program() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry means the current directory, so it gives "./Xvfb".
        const std::string candidate = (dir.empty() ? "." : dir) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

XvfbServer::XvfbServer() {
    const std::string program = Program();
    if (program.empty()) {
        m_error = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = "cannot make a pipe";
        return;
    }
    // The write end must stay open across exec, as its number is handed to the server; the read
    // end is the parent's alone.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string displayFd = std::to_string(fds[1]);
    m_pid = fork();
    if (m_pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // -displayfd: the server takes the first free display number and
        // writes it to the descriptor once it accepts connections.
        execl(program.c_str(), program.c_str(), "-displayfd", displayFd.c_str(), "-nolisten",
              "tcp", "-screen", "0", "800x480x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy still open, a child that exits early would not show as end of file,
    // and the loop below would wait out its timeout.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        m_error = "cannot start a process";
        return;
    }
    std::string number;
    pollfd in{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&in, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        m_error = "Xvfb did not say its display number within 10 s";
        Kill();
        return;
    }
    m_display = ":" + number;
}

XvfbServer::~XvfbServer() {
    Kill();
}

void XvfbServer::Kill() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGKILL);
    // Reaps the child so that no zombie stays; a wait broken by a signal is begun again.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}
