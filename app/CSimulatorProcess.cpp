/*
 * Runs the simulator as a child whose standard output is a pipe. Start forks it and reads the
 * first line up to a deadline; TakeNewPath later drains the same pipe for further paths without
 * waiting. Stop ends and reaps the child and closes the pipe; Start, Fail and the destructor all
 * go through it, so at most one child and one descriptor are held at a time.
 */
#include "app/CSimulatorProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr const char* kProgramName = "quenvar-sim";
constexpr int kMaxLine = 4096;

// Monotonic, so setting the system clock neither stretches nor cuts a timeout.
long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A folder can carry the execute bit too, hence the test for a regular file.
bool IsExecutableFile(const std::filesystem::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

CSimulatorProcess::~CSimulatorProcess() {
    Stop();
}

// Stop leaves m_strError alone, so the reason outlives the cleanup.
bool CSimulatorProcess::Fail(const std::string& why) {
    m_strError = why;
    Stop();
    return false;
}

bool CSimulatorProcess::Start(const std::string& program, int timeoutMs,
                              const std::vector<std::string>& args) {
    Stop();
    m_strError.clear();
    m_strSlavePath.clear();

    int fds[2];
    // Both ends close at exec. The copy dup2 makes on standard output does not inherit the flag,
    // so the new program keeps just that one.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_strError = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // Made before the fork: the child may only make async-signal-safe calls.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        m_strError = std::string("cannot start a process: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(126);  // the parent ended before the request took effect
        }
        if (dup2(fds[1], STDOUT_FILENO) < 0) {
            _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    m_pid = pid;
    // With our copy of the write end open, read would never report the end of output after the
    // child ends.
    close(fds[1]);
    m_fdOutput = fds[0];

    std::string line;
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
        // Worked out anew each round, so neither signals nor slowly arriving bytes extend the
        // limit.
        const long long left = deadline - NowMs();
        if (left <= 0) {
            return Fail(program + " printed no device path within " + std::to_string(timeoutMs) +
                        " ms");
        }
        pollfd pfd{m_fdOutput, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;  // timeout: caught above
        }
        char c = 0;
        // One byte at a time: anything after the newline stays in the pipe for TakeNewPath.
        const ssize_t n = read(m_fdOutput, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(program + " ended before it printed its device path");
        }
        if (c == '\n') {
            break;
        }
        if (line.size() >= kMaxLine) {
            return Fail(program + " printed an over-long first line");
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    struct stat st {};
    if (line.empty() || line.front() != '/' || stat(line.c_str(), &st) != 0 ||
        !S_ISCHR(st.st_mode)) {
        return Fail(program + " printed \"" + line + "\", which is no terminal device");
    }
    m_strSlavePath = line;
    return true;
}

bool CSimulatorProcess::TakeNewPath() {
    if (m_fdOutput < 0) {
        return false;
    }
    bool found = false;
    char buffer[512];
    for (;;) {
        pollfd pfd{m_fdOutput, POLLIN, 0};
        // A zero timeout makes poll return at once; read runs only when it will not block.
        const int ready = poll(&pfd, 1, 0);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t n = read(m_fdOutput, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Only the pipe is given up here; m_pid stays set, and the child is reaped in Stop.
            close(m_fdOutput);  // the child has ended or closed its output
            m_fdOutput = -1;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                // Past 4096 characters the rest of a line is dropped up to its newline, which
                // bounds the memory used.
                if (m_strPending.size() < kMaxLine) {
                    m_strPending.push_back(buffer[i]);
                }
                continue;
            }
            if (!m_strPending.empty() && m_strPending.back() == '\r') {
                m_strPending.pop_back();
            }
            struct stat st {};
            // Other lines are passed over. When several paths have arrived, the last one wins.
            if (!m_strPending.empty() && m_strPending.front() == '/' &&
                stat(m_strPending.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
                m_strSlavePath = m_strPending;
                found = true;
            }
            m_strPending.clear();
        }
    }
    return found;
}

void CSimulatorProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        const long long deadline = NowMs() + 1000;
        bool ended = false;
        while (!ended && NowMs() < deadline) {
            const pid_t r = waitpid(m_pid, nullptr, WNOHANG);
            // An error other than EINTR means there is no such child left to wait for, so it
            // counts as ended.
            if (r == m_pid || (r < 0 && errno != EINTR)) {
                ended = true;
            } else {
                usleep(5000);
            }
        }
        if (!ended) {
            kill(m_pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait has no time limit; it is repeated
            // only when a signal interrupts it.
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        // Once reaped, the number may be given to another process, so it must not be signalled
        // again.
        m_pid = -1;
    }
    if (m_fdOutput >= 0) {
        close(m_fdOutput);
        m_fdOutput = -1;
    }
    // Half a line from this child must not be joined to the next child's output.
    m_strPending.clear();
}

// For /b/app/quenvar the order is /b/app/quenvar-sim, /b/sim/quenvar-sim, then the install folder.
// An empty `selfPath` makes the first two relative, so they are skipped.
std::string CSimulatorProcess::Find(const std::string& selfPath, const std::string& installBinDir) {
    const std::filesystem::path selfDir = std::filesystem::path(selfPath).parent_path();
    const std::filesystem::path candidates[] = {
        selfDir / kProgramName,
        selfDir.parent_path() / "sim" / kProgramName,
        std::filesystem::path(installBinDir) / kProgramName,
    };
    for (const auto& candidate : candidates) {
        // Only absolute paths: the working folder must not decide what runs.
        if (candidate.is_absolute() && IsExecutableFile(candidate)) {
            return candidate.string();
        }
    }
    return {};
}
