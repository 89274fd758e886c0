#pragma once

#include <cstdio>
#include <functional>
#include <string>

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

    // Where the log name's time of day comes from; tests fix it.
    void SetClock(std::function<CLocalTime()> clock);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void OnLogButton();

private:
    void OnSize(int cx, int cy);
    void CloseLogFile();
    void OnLogWriteFailed(int error);
    bool OpenLogFile(const QString& folder, const QString& baseName);

    QPushButton* m_logButton = nullptr;
    QLineEdit* m_logFileEdit = nullptr;
    QLabel* m_logFileLabel = nullptr;
    QPlainTextEdit* m_rawEdit = nullptr;
    int m_totalChars = 0;
    std::FILE* m_logFile = nullptr;
    std::function<CLocalTime()> m_clock = &CLocalTime::Now;
};
