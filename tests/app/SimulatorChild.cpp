/*
 * Starts the simulator by fork and exec with its standard output on a pipe, and takes the slave
 * path from the first line printed; the destructor ends and reaps the child. Without
 * QUENVAR_SIM_BINARY nothing starts and the path stays empty.
 */
#include "SimulatorChild.h"

#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

SimulatorChild::SimulatorChild(const std::vector<std::string>& args) {
#ifdef QUENVAR_SIM_BINARY
    const std::string program = QUENVAR_SIM_BINARY;
    int out[2];
    if (pipe(out) != 0) {
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early gives end of file at once.
    close(out[1]);
    m_stdout = out[0];
    // The first line is the slave's path.
    std::string line;
    for (;;) {
        pollfd p{m_stdout, POLLIN, 0};
        char c = 0;
        // The five seconds apply to each byte, not the whole line.
        if (poll(&p, 1, 5000) <= 0 || read(m_stdout, &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    if (!line.empty() && line[0] == '/') {
        m_slavePath = line;
    }
#else
    (void)args;
#endif
}

SimulatorChild::~SimulatorChild() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}
