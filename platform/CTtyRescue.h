#pragma once

// Gives the ttys this program holds their settings back, and takes its
// exclusive flag off them, when the program dies of a signal it can catch but
// not survive (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). The normal ends
// (closing the port, SIGTERM) do this the usual way; kill -9 cannot be
// caught, and then the next open finds the flag left and clears it.
//
// The same is done at exit(3) for ttys still open then (a library that ends
// the program, as the toolkit does when the display connection is lost).
//
// The serial layer remembers each tty as it opens it, with the settings it
// had then, and forgets it as it closes it; a program installs the handlers
// once at start-up.
class CTtyRescue {
public:
    static void Install();
    // `fd` was just opened: its settings now are the ones to give back.
    static void Remember(int fd);
    static void Forget(int fd);
    // What the handlers do, before the signal goes on to its earlier
    // action: async-signal-safe.
    static void RescueAll();
};
