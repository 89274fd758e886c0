#include "app/CMonitorApp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <QThread>

#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "platform/qt/AfxMessageBox.h"

namespace {

// The application whose dialog runs, for the exit hook.
std::atomic<CMonitorApp*> g_running{nullptr};

}  // namespace

bool CMonitorApp::InitInstance() {
    CMonitorDlg dlg;
    if (m_bReceiverGiven) {
        dlg.SetCommandLineFamily(m_receiver);
    }
    if (m_nBaud >= 0) {
        dlg.SetCommandLineBaud(m_nBaud);
    }
    if (m_reference) {
        dlg.SetCommandLineReference(*m_reference);
    }
    if (m_pSimulator) {
        dlg.FollowSimulator(*m_pSimulator);
    }
    // Once, after the application object is made, so that the hook runs
    // before what it made is taken down.
    static const bool hooked = std::atexit(EndAtExit) == 0;
    (void)hooked;
    m_pMainWnd = &dlg;
    g_running.store(this);
    dlg.DoModal();  // OK and Cancel both end the program
    g_running.store(nullptr);
    m_pMainWnd = nullptr;
    return false;
}

void CMonitorApp::EndAtExit() {
    CMonitorApp* app = g_running.exchange(nullptr);
    if (!app || !app->m_pMainWnd) {
        return;
    }
    CMonitorDlg& dlg = *app->m_pMainWnd;
    if (QThread::currentThread() != dlg.thread()) {
        // Another thread's exit: the dialog is not this thread's to end. The
        // ttys still get their settings back from their own exit hook.
        return;
    }
    // No window can show a box now: what one would say goes to standard
    // error.
    SetMessageBoxHook([](const QString& text) {
        std::fprintf(stderr, "quenvar: %s\n", text.toLocal8Bit().constData());
    });
    dlg.EndWithoutWindow();
    if (app->m_pSimulator) {
        app->m_pSimulator->Stop();
    }
}
