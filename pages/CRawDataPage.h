#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/CLocalTime.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The "RawData" page: every received line in a scrolling read-only view, and
// on request a log file of the same text. (Public API used by the main dialog.)
class CRawDataPage : public QWidget {
    Q_OBJECT
public:
    CRawDataPage();
    ~CRawDataPage() override;

    // Makes the page's window and controls from template 130 as a hidden child
    // of pParent. Returns false when the template cannot be made.
    bool Create(QWidget* pParent);

    // Appends the text at the end of the view (the view starts again once it
    // holds more than 10240 characters) and, while logging, to the log file.
    void AppendText(const std::u16string& text);

    // The lines appended from BeginBatch to EndBatch reach the view as one
    // insert and one scroll, and the log as one write: the view then shows,
    // and the log holds, what they would after one AppendText each. Batches
    // may nest. The log is written when the outermost batch ends. EndBatch
    // shows what is pending at once when the last showing is a refresh
    // interval ago, else when the interval is over, so that a fast receiver's
    // many notifications cost a few inserts a second. Text appended outside a
    // batch first shows what is pending. While the page is hidden (another
    // tab shown) the text of batches is kept, not laid out, and shown when
    // the page is.
    void BeginBatch();
    void EndBatch();
    // What the batch under way holds so far, shown and logged now (before a
    // message box about its last line, which may let more lines in).
    void ShowBatchSoFar() { ShowPending(); }

    static constexpr int kRefreshIntervalMs = 200;
    // 0: EndBatch always shows at once.
    void SetRefreshInterval(int ms) { m_nRefreshMs = ms; }
    bool HasPending() const {
        return m_nPendingLines > 0 || m_bViewRestarts || !m_pendingLog.empty();
    }

    // Where the log name's time of day comes from; tests fix it.
    void SetClock(std::function<CLocalTime()> clock);

    // The line a new log starts with, saying what it holds (a marker line,
    // with its line ending); none: the log starts with the received lines.
    void SetLogHeader(std::function<std::string()> header) { m_logHeader = std::move(header); }

    // The page goes with its dialog: a log still open is closed, with the
    // lines of a batch under way written first. The destructor does it too.
    void OnDestroy();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void OnLogButton();

private:
    void OnSize(int cx, int cy);
    void CloseLogFile();
    void ShowPending();
    void ShowPendingText();
    void WritePendingLog();
    void WriteLog(const std::string& bytes);
    void OnLogWriteFailed(int error);
    bool OpenLogFile(const QString& folder, const QString& baseName);

    QPushButton* m_logButton = nullptr;
    QLineEdit* m_logFileEdit = nullptr;
    QLabel* m_logFileLabel = nullptr;
    QPlainTextEdit* m_rawEdit = nullptr;
    int m_totalChars = 0;
    int m_nBatchDepth = 0;
    // What a batch has appended so far: the text for the view since the view
    // last started again (m_bViewRestarts: it did within the batch), and the
    // bytes for the log.
    QString m_pendingText;
    int m_nPendingLines = 0;
    bool m_bViewRestarts = false;
    bool m_bShowHidden = false;  // pending text is shown though the page is hidden
    std::string m_pendingLog;
    int m_nRefreshMs = kRefreshIntervalMs;
    QElapsedTimer m_sinceShown;  // since pending text was last shown
    QTimer m_refreshTimer;
    std::FILE* m_logFile = nullptr;
    std::function<CLocalTime()> m_clock = &CLocalTime::Now;
    std::function<std::string()> m_logHeader;
};
