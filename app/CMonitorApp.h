#pragma once

#include <optional>

#include "fix/AccuracyResult.h"
#include "receivers/ReceiverFamily.h"

class CMonitorDlg;
class CSimulatorProcess;

// The application: runs the main dialog modally, and the program ends when the
// dialog closes. One static instance exists (in main.cpp); it keeps no
// settings and reads none.
//
// An exit(3) while the dialog runs (the toolkit ends the program so when its
// display connection is lost) ends it as the close box does: the port closed
// with its settings back, the log closed with every line shown, the
// simulator ended. The exit status stays the one exit was given.
class CMonitorApp {
public:
    CMonitorApp() = default;
    ~CMonitorApp() = default;
    CMonitorApp(const CMonitorApp&) = delete;
    CMonitorApp& operator=(const CMonitorApp&) = delete;

    // Runs the main dialog until it closes. Always false: there is no loop of
    // the application's own to enter afterwards.
    bool InitInstance();

    // What the exit hook does: nothing unless a dialog of InitInstance runs
    // and this is the thread that runs it.
    static void EndAtExit();

    // The command line's receiver choices, handed to the dialog.
    bool m_bReceiverGiven = false;
    std::optional<ReceiverFamily> m_receiver;
    int m_nBaud = -1;  // -1: not given; 0: auto
    std::optional<AccuracyReference> m_reference;  // --reference-position
    // The simulator of --simulate, followed across its unplug faults.
    CSimulatorProcess* m_pSimulator = nullptr;

    // The main dialog while it runs, nullptr otherwise.
    CMonitorDlg* m_pMainWnd = nullptr;
};
