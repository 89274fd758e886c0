#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// What a shell command wrote to standard output (its standard error is
// dropped), and its exit status; -1 when it did not exit normally.
struct CommandOutput {
    int status = -1;
    std::string out;
};

inline CommandOutput RunCommand(const std::string& command) {
    CommandOutput r;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        return r;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
