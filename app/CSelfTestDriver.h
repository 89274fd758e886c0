#pragma once

#include <cstdio>

#include <QObject>
#include <QString>
#include <QTimer>

class CMonitorApp;
class CMonitorDlg;

// --test-until-fix: drives the running program the way a tester would, for
// end-to-end tests of the real binary. Once the main dialog runs, it presses
// "OPEN" on the selected port, writes every window
// title to `out` and every message box text to standard error (no box is
// shown), and closes the dialog at the first fix or when the time is up.
// Asked to, it also starts the log once the port is open and prints its path.
class CSelfTestDriver : public QObject {
    Q_OBJECT
public:
    enum Result { Fixed = 0, NoFix = 1, NotOpened = 2 };

    CSelfTestDriver(CMonitorApp& app, int seconds, std::FILE* out, bool startLog = false);
    ~CSelfTestDriver() override;

    // Arms the driver; it acts once the application's event loop runs.
    void Start();
    Result GetResult() const { return m_result; }

private:
    void Attach();
    void Check();
    void Finish(Result result);
    void Print(const QString& text);

    CMonitorApp& m_app;
    CMonitorDlg* m_pDlg = nullptr;
    int m_nSeconds;
    bool m_bStartLog;
    std::FILE* m_out;
    QTimer m_poll;
    Result m_result = NoFix;
    qint64 m_deadline = 0;
};
