// quenvar-sim: a SiRF-style GPS receiver on a pseudo-terminal (or a device,
// a file, standard output), for testing the monitor without a receiver.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "sim/CSimulator.h"
#include "sim/SimOptions.h"

namespace {

std::atomic<bool> g_bStop{false};

void OnStopSignal(int) {
    g_bStop = true;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    std::string error;
    if (!SimOptions::Parse(argc, argv, options, error)) {
        std::fprintf(stderr, "quenvar-sim: %s\nTry 'quenvar-sim --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(SimOptions::HelpText(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("quenvar-sim " QUENVAR_VERSION "\n", stdout);
        return 0;
    }

    // SIGINT and SIGTERM are blocked except while waiting in ppoll, so that a
    // stop request can never slip in between the check and the wait.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, not a crash
    sigset_t stopSignals;
    sigset_t waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    CSimulator simulator(options);
    return simulator.Run(g_bStop, &waitMask);
}
