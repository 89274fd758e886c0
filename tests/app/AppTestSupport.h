#pragma once

// Helpers of the main dialog's tests: waiting on the event loop, catching the
// message boxes, pseudo-terminals standing in for receivers.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QThread>

#include "app/CMonitorDlg.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"

// Runs the event loop until `done` holds or `timeoutMs` have passed; returns
// whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Collects the texts of the message boxes while it lives; no box is shown.
class MessageCatcher {
public:
    MessageCatcher() {
        SetMessageBoxHook([this](const QString& text) {
            m_texts << text;
            if (m_onMessage) {
                m_onMessage(text);
            }
        });
    }
    ~MessageCatcher() { SetMessageBoxHook({}); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    const QStringList& Texts() const { return m_texts; }
    void Clear() { m_texts.clear(); }
    // Runs inside each box, as the user would take a while to press OK.
    void OnMessage(std::function<void(const QString&)> f) { m_onMessage = std::move(f); }

private:
    QStringList m_texts;
    std::function<void(const QString&)> m_onMessage;
};

// The dialog's controls, found the way the dialog binds them.
struct DialogControls {
    explicit DialogControls(CMonitorDlg& dlg)
        : resetCombo(qobject_cast<QComboBox*>(CDialogBuilder::Find(&dlg, IDC_RESET_COMBO))),
          sendButton(qobject_cast<QPushButton*>(CDialogBuilder::Find(&dlg, IDC_SEND_BUTTON))),
          openButton(qobject_cast<QPushButton*>(CDialogBuilder::Find(&dlg, IDC_OPEN_BUTTON))),
          portCombo(qobject_cast<QComboBox*>(CDialogBuilder::Find(&dlg, IDC_PORT_COMBO))),
          pageTab(qobject_cast<QTabBar*>(CDialogBuilder::Find(&dlg, IDC_PAGE_TAB))) {}

    QStringList PortItems() const {
        QStringList items;
        for (int i = 0; i < portCombo->count(); ++i) {
            items << portCombo->itemText(i);
        }
        return items;
    }

    QComboBox* resetCombo;
    QPushButton* sendButton;
    QPushButton* openButton;
    QComboBox* portCombo;
    QTabBar* pageTab;
};

// A pseudo-terminal pair: the test is the receiver at the master side, the
// program opens the slave path. The test keeps a slave descriptor open so
// that the pair stays usable while the program has the slave closed.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    int Slave() const { return m_slave; }

    // Writes all of `bytes` at the master (the receiver sends them); throws
    // when they cannot be written within two seconds.
    void Send(const std::string& bytes);
    // Writes `bytes` again and again until `stop` is set (a receiver that
    // keeps sending, from a thread of its own); returns the bytes written.
    std::size_t SendUntil(const std::string& bytes, const std::atomic<bool>& stop);
    // Reads at the master what the program sent, until `count` bytes arrived
    // or `timeoutMs` passed.
    std::string Receive(std::size_t count, int timeoutMs = 2000);
    // The receiver goes away: the master side is closed.
    void CloseMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// An NMEA sentence with its checksum and line ending, from the text between
// "$" and "*".
std::string Sentence(const std::string& body);
