#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// A program a test starts with arguments and environment settings of its own,
// its standard output read line by line and its standard error kept in a
// file. Killed (SIGKILL, by its process id) when the object goes, unless it
// has ended.
class ProgramChild {
public:
    // `env`: "NAME=VALUE" settings over the test's own environment.
    ProgramChild(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& errPath);
    ~ProgramChild();
    ProgramChild(const ProgramChild&) = delete;
    ProgramChild& operator=(const ProgramChild&) = delete;

    pid_t Pid() const { return m_pid; }

    // Reads standard output until a line for which `match` holds (returned)
    // or `timeoutMs` have passed or the output ended (nothing).
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& match,
                                           int timeoutMs);
    // Every line read so far, and then those left until the output ends.
    const std::vector<std::string>& Lines() const { return m_lines; }
    void ReadToEnd(int timeoutMs);

    // Waits up to `timeoutMs` for the program to end: its wait status, or
    // nothing when it still runs.
    std::optional<int> Wait(int timeoutMs);

private:
    // One more line within `timeoutMs`; false at the end of the output or
    // when none came.
    bool ReadLine(int timeoutMs);

    pid_t m_pid = -1;
    int m_stdout = -1;
    bool m_bEnded = false;
    std::string m_pending;
    std::vector<std::string> m_lines;
};
