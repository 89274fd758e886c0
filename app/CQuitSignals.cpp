/*
 * Turns termination signals into an ordinary close of the main dialog. OnQuitSignal puts a byte
 * into g_pipe, the notifier on its read end wakes the event loop, and OnSignal empties the pipe
 * before CloseMainWindow runs. The pipe is shared by the whole process, so one instance at a time
 * holds the handlers.
 */
#include "app/CQuitSignals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "app/CMonitorApp.h"
#include "app/CMonitorDlg.h"
#include "platform/qt/AfxMessageBox.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How soon to look again while a message box is being closed.
constexpr int kRetryMs = 10;

int g_pipe[2] = {-1, -1};

void OnQuitSignal(int signalNumber) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

CQuitSignals::CQuitSignals(CMonitorApp& app) : m_app(app) {
    // With a pipe already open, or none to be had, m_pNotifier stays null and the destructor
    // touches nothing. O_NONBLOCK keeps the handler from waiting on a full pipe and lets
    // OnSignal's read loop end.
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CQuitSignals::OnSignal);
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int s : kSignals) {
        sigaction(s, &action, nullptr);
    }
}

CQuitSignals::~CQuitSignals() {
    if (!m_pNotifier) {
        return;
    }
    // The default actions come back before the pipe closes, so no handler writes to a closed
    // descriptor.
    for (const int s : kSignals) {
        std::signal(s, SIG_DFL);
    }
    delete m_pNotifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CQuitSignals::OnSignal() {
    char bytes[16];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    CloseMainWindow();
}

void CQuitSignals::CloseMainWindow() {
    CMonitorDlg* pDlg = m_app.m_pMainWnd;
    if (!pDlg) {
        return;
    }
    if (IsMessageBoxOpen()) {
        // The handler that waits in the box goes on when it closes, and may
        // still use the port: the dialog closes after it has returned.
        QWidget* pBox = QApplication::activeModalWidget();
        if (pBox && pBox != pDlg) {
            pBox->close();
        }
        QTimer::singleShot(kRetryMs, this, &CQuitSignals::CloseMainWindow);
        return;
    }
    pDlg->close();
}
