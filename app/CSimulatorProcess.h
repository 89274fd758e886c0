#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// The receiver simulator (quenvar-sim) run as a child process for --simulate:
// it opens a pseudo-terminal, prints the path of its slave side on its first
// line of output and runs until it is ended. The child is asked by the kernel
// to end with us (PR_SET_PDEATHSIG) should we end without Stop.
class CSimulatorProcess {
public:
    CSimulatorProcess() = default;
    ~CSimulatorProcess();
    CSimulatorProcess(const CSimulatorProcess&) = delete;
    CSimulatorProcess& operator=(const CSimulatorProcess&) = delete;

    // Starts `program` with `args` and waits up to `timeoutMs` for its first
    // line, which must name a character device. False, with the child ended
    // and Error() telling why, otherwise. Call before other threads run.
    bool Start(const std::string& program, int timeoutMs = 5000,
               const std::vector<std::string>& args = {});

    // Ends the child (SIGTERM, SIGKILL if it has not ended within a second)
    // and waits for it. Does nothing when none runs.
    void Stop();

    // After its device went away the simulator opens a new pseudo-terminal
    // and prints its path: the child's output, readable then (-1 when none
    // runs), and the device path it printed last, read without waiting.
    // SlavePath() follows. True when a new path was read; false also once the
    // child has closed its output (then OutputFd is -1).
    int OutputFd() const { return m_fdOutput; }
    bool TakeNewPath();

    const std::string& SlavePath() const { return m_strSlavePath; }
    pid_t Pid() const { return m_pid; }
    const std::string& Error() const { return m_strError; }

    // The simulator program: next to our own program file (an installed
    // program, or a copy), in the build tree's sim/ folder beside our app/
    // folder, or in `installBinDir`. Empty when none is executable.
    static std::string Find(const std::string& selfPath, const std::string& installBinDir);

private:
    bool Fail(const std::string& why);

    pid_t m_pid = -1;
    int m_fdOutput = -1;  // the child's standard output; kept open while it runs
    std::string m_strSlavePath;
    std::string m_strPending;  // a line not ended yet
    std::string m_strError;
};
