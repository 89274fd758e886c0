#include "platform/CTtyRescue.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

constexpr int kSlots = 128;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A slot is taken when its fd is 0 or more; `ready` says its settings are
// written, so that a handler never reads half of them.
struct Slot {
    std::atomic<int> fd{-1};
    std::atomic<bool> ready{false};
    termios settings{};
};

Slot g_slots[kSlots];
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void OnFatalSignal(int signalNumber) {
    CTtyRescue::RescueAll();
    // On to whatever was there before (the default: die, with a core), by
    // raising it again once this handler returns.
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        if (kFatalSignals[i] == signalNumber) {
            sigaction(signalNumber, &g_previous[i], nullptr);
        }
    }
    raise(signalNumber);
}

}  // namespace

void CTtyRescue::Install() {
    // An exit(3) from inside a library (the toolkit's, when the display
    // connection is lost) skips the port's own close: the ports still open
    // then get their settings back too.
    static bool atExit = std::atexit(RescueAll) == 0;
    (void)atExit;
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        sigaction(kFatalSignals[i], &action, &g_previous[i]);
    }
}

void CTtyRescue::Remember(int fd) {
    termios settings{};
    if (fd < 0 || tcgetattr(fd, &settings) != 0) {
        return;
    }
    for (Slot& slot : g_slots) {
        int expected = -1;
        if (slot.fd.compare_exchange_strong(expected, fd)) {
            slot.settings = settings;
            slot.ready.store(true);
            return;
        }
    }
}

void CTtyRescue::Forget(int fd) {
    for (Slot& slot : g_slots) {
        if (slot.fd.load() == fd && slot.ready.load()) {
            slot.ready.store(false);
            slot.fd.store(-1);
            return;
        }
    }
}

void CTtyRescue::RescueAll() {
    for (Slot& slot : g_slots) {
        const int fd = slot.fd.load();
        if (fd >= 0 && slot.ready.load()) {
            tcsetattr(fd, TCSANOW, &slot.settings);
            ioctl(fd, TIOCNXCL);
        }
    }
}
