/*
 * A 50 ms timer carries the whole run. Start sets the message hook and the deadline; Check waits
 * until the main window is visible, hands it to Attach once, then polls for a fix or the deadline.
 * Attach connects the dialog's signals to Print before it presses a button, so titles set by the
 * opening are printed too. An ending goes through Finish, which stores the result before it closes
 * the dialog.
 */
#include "app/CSelfTestDriver.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

#include "app/CMonitorApp.h"
#include "app/CMonitorDlg.h"
#include "pages/CRawDataPage.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"

CSelfTestDriver::CSelfTestDriver(CMonitorApp& app, int seconds, std::FILE* out, bool startLog)
    : m_app(app), m_nSeconds(seconds), m_bStartLog(startLog), m_out(out) {
    m_poll.setInterval(50);
}

CSelfTestDriver::~CSelfTestDriver() {
    SetMessageBoxHook({});
}

void CSelfTestDriver::Start() {
    SetMessageBoxHook([](const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    });
    // The time runs from here, so it includes the dialog's own start. Widened to 64 bits before
    // multiplying: 30 s gives 30000 ms.
    m_deadline = QDateTime::currentMSecsSinceEpoch() + qint64{m_nSeconds} * 1000;
    connect(&m_poll, &QTimer::timeout, this, &CSelfTestDriver::Check);
    m_poll.start();
}

void CSelfTestDriver::Attach() {
    m_pDlg = m_app.m_pMainWnd;
    Print(m_pDlg->windowTitle());
    connect(m_pDlg, &QWidget::windowTitleChanged, this, &CSelfTestDriver::Print);
    connect(m_pDlg, &CMonitorDlg::PortDeviceGone, this,
            [this](const QString& name) { Print(name + QStringLiteral(": device gone")); });
    connect(m_pDlg, &CMonitorDlg::PortReopened, this, [this](const QString& name, const QString& path) {
        Print(QStringLiteral("reopened %1 (%2)").arg(name, path));
    });

    auto* openButton = qobject_cast<QPushButton*>(CDialogBuilder::Find(m_pDlg, IDC_OPEN_BUTTON));
    if (!openButton) {
        Finish(NotOpened);
        return;
    }
    openButton->click();
    // click() runs the button's slots before it returns, so the caption already tells whether the
    // port opened.
    if (openButton->text() != QLatin1String("CLOSE")) {
        Finish(NotOpened);
        return;
    }
    if (m_bStartLog) {
        auto* raw = m_pDlg->findChild<CRawDataPage*>();
        auto* logButton =
            raw ? qobject_cast<QPushButton*>(CDialogBuilder::Find(raw, IDC_LOG_BUTTON)) : nullptr;
        auto* logEdit =
            raw ? qobject_cast<QLineEdit*>(CDialogBuilder::Find(raw, IDC_LOGFILE_EDIT)) : nullptr;
        if (logButton && logEdit) {
            logButton->click();
            // Empty when the log did not open (its message box said why).
            Print(QStringLiteral("log: ") + logEdit->text());
        }
    }
}

void CSelfTestDriver::Check() {
    // The dialog runs once DoModal has made it.
    if (!m_pDlg && m_app.m_pMainWnd && m_app.m_pMainWnd->isVisible()) {
        Attach();
        // Attach may have called Finish, which stops the timer; going on could overwrite
        // NotOpened.
        if (!m_poll.isActive()) {
            return;
        }
    }
    if (m_pDlg && m_pDlg->IsFixed()) {
        Finish(Fixed);
    } else if (QDateTime::currentMSecsSinceEpoch() >= m_deadline) {
        Finish(NoFix);
    }
}

void CSelfTestDriver::Finish(Result result) {
    m_result = result;
    m_poll.stop();
    if (m_pDlg) {
        // Cut first, so that nothing the dialog signals while closing is printed.
        disconnect(m_pDlg, nullptr, this, nullptr);
        m_pDlg->done(result == Fixed ? QDialog::Accepted : QDialog::Rejected);
    } else if (m_app.m_pMainWnd) {
        // The time ran out before the window was seen visible, so Attach never ran.
        m_app.m_pMainWnd->done(QDialog::Rejected);
    }
}

void CSelfTestDriver::Print(const QString& text) {
    std::fprintf(m_out, "%s\n", text.toLocal8Bit().constData());
    std::fflush(m_out);
}
