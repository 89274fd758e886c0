#pragma once

#include <QObject>

class CMonitorApp;
class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the program as the close box does: the main
// dialog closes, so the port is closed with its settings restored, the log is
// closed and the launcher ends the simulator. The signal handler only writes
// to a pipe; the event loop reads it and closes the dialog. A message box
// that is open is closed first, and the dialog once the handler that showed
// the box has returned. Each handler acts once: a second signal of the same
// kind ends the program at once.
class CQuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; make it once the application object exists.
    explicit CQuitSignals(CMonitorApp& app);
    ~CQuitSignals() override;
    CQuitSignals(const CQuitSignals&) = delete;
    CQuitSignals& operator=(const CQuitSignals&) = delete;

    // False when the pipe could not be made; the signals then keep their
    // default action.
    bool IsInstalled() const { return m_pNotifier != nullptr; }

private:
    void OnSignal();
    void CloseMainWindow();

    CMonitorApp& m_app;
    QSocketNotifier* m_pNotifier = nullptr;
};
