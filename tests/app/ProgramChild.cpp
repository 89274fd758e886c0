/*
 * Starts a program with fork and execve and collects its standard output through a pipe whose read
 * end the object owns. Reading goes through ReadLine, which gathers raw bytes in m_pending and
 * moves whole lines to m_lines; WaitForLine and ReadToEnd loop over it, each against one deadline
 * of its own. Wait reaps the child and sets m_bEnded, which tells the destructor that there is no
 * process left to kill.
 */
#include "ProgramChild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative: poll takes a negative timeout as "wait for ever", while 0 makes it look once and
// return.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ProgramChild::ProgramChild(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& errPath) {
    // Made before the fork: the child makes async-signal-safe calls only.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    // An inherited entry whose name is also in `env` is left out, so the program never sees two
    // values: with A=1 inherited and A=2 given, only A=2 is passed.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& set : env) {
            replaced = replaced || set.substr(0, set.find('=')) == name;
        }
        if (!replaced) {
            environment.push_back(entry);
        }
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    // The pointers are taken once `environment` is complete, since adding to it could move the
    // strings.
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    int fds[2];
    // Close-on-exec shuts both pipe ends in the started program; the copy dup2 makes at its
    // standard output lacks the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit leaves without running the exit handlers or
        // flushing the buffers copied from the test process.
        _exit(127);
    }
    // While this process held a write end, read would never report the end of the output.
    close(fds[1]);
    m_stdout = fds[0];
    fcntl(m_stdout, F_SETFL, fcntl(m_stdout, F_GETFL) | O_NONBLOCK);
}

ProgramChild::~ProgramChild() {
    if (m_pid > 0 && !m_bEnded) {
        kill(m_pid, SIGKILL);
        // Reaps the killed child so that no zombie stays behind; a signal arriving meanwhile only
        // repeats the wait.
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}

bool ProgramChild::ReadLine(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_stdout >= 0) {
        // Stored text is served before the pipe is polled, as one read may bring several lines:
        // "a\nb\nc" gives "a", then "b" on the next call, and "c" waits for its newline. Text
        // still without one when the output ends is not counted as a line.
        if (const std::size_t end = m_pending.find('\n'); end != std::string::npos) {
            m_lines.push_back(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
            return true;
        }
        pollfd in{m_stdout, POLLIN, 0};
        if (poll(&in, 1, MsLeft(deadline)) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(m_stdout, buffer, sizeof buffer);
        if (n > 0) {
            m_pending.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            close(m_stdout);
            m_stdout = -1;
        }
    }
    return false;
}

std::optional<std::string> ProgramChild::WaitForLine(
    const std::function<bool(const std::string&)>& match, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadLine(MsLeft(deadline))) {
        if (match(m_lines.back())) {
            return m_lines.back();
        }
    }
    return std::nullopt;
}

void ProgramChild::ReadToEnd(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadLine(MsLeft(deadline))) {
    }
}

std::optional<int> ProgramChild::Wait(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The status is checked before the deadline, so a timeout of 0 still asks once.
    do {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_bEnded = true;
            return status;
        }
        if (r < 0 && errno != EINTR) {
            return std::nullopt;
        }
        usleep(5000);
    } while (MsLeft(deadline) > 0);
    return std::nullopt;
}
