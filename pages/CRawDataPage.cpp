#include "pages/CRawDataPage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>

#include "pages/FitFont.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/CDialogBuilder.h"
#include "platform/qt/DocumentsFolder.h"
#include "res/DialogTemplate.h"
#include "res/resource.h"

namespace {
// The view starts again once it holds more than this many characters.
constexpr int kMaxViewChars = 10240;

// A log never replaces an earlier one: a taken name gets _2, _3, ... up to this.
constexpr int kMaxNameSuffix = 999;

const QString kStart = QStringLiteral("Start");
const QString kStop = QStringLiteral("Stop");

// The received bytes again: each character U+0000..U+00FF is the byte of the
// same value. Nothing else reaches the page; anything else would be written
// as "?".
std::string ToBytes(const std::u16string& text) {
    std::string bytes(text.size(), '?');
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] <= 0xFF) {
            bytes[i] = static_cast<char>(text[i]);
        }
    }
    return bytes;
}

// Why a log did not open, or stopped, for a user who started the program
// from a terminal; the message boxes keep their short texts.
void Report(const QString& text) {
    std::fprintf(stderr, "quenvar: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
}  // namespace

CRawDataPage::CRawDataPage() {
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CRawDataPage::ShowPending);
}

CRawDataPage::~CRawDataPage() {
    OnDestroy();
}

void CRawDataPage::OnDestroy() {
    CloseLogFile();
}

bool CRawDataPage::Create(QWidget* pParent) {
    const DialogTemplate* tmpl = FindDialogTemplate(IDD_RAWDATA_PAGE);
    if (tmpl == nullptr || m_rawEdit != nullptr) {
        return false;
    }
    setParent(pParent);
    hide();
    CDialogBuilder::Build(*tmpl, this);
    m_logButton = qobject_cast<QPushButton*>(CDialogBuilder::Find(this, IDC_LOG_BUTTON));
    m_logFileEdit = qobject_cast<QLineEdit*>(CDialogBuilder::Find(this, IDC_LOGFILE_EDIT));
    m_logFileLabel = qobject_cast<QLabel*>(CDialogBuilder::Find(this, IDC_LOGFILE_LABEL));
    m_rawEdit = qobject_cast<QPlainTextEdit*>(CDialogBuilder::Find(this, IDC_RAW_EDIT));
    if (!m_logButton || !m_logFileEdit || !m_logFileLabel || !m_rawEdit) {
        m_rawEdit = nullptr;
        return false;
    }
    const QFont header =
        FitFont(font(), 14, {{m_logFileLabel->text(), 42}, {kStart, 38}, {kStop, 38}});
    m_logFileLabel->setFont(header);
    m_logFileEdit->setFont(header);
    m_logButton->setFont(header);
    // The raw view shows the default text colour on white.
    QPalette palette = m_rawEdit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_rawEdit->setPalette(palette);
    m_rawEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(m_logButton, &QPushButton::clicked, this, &CRawDataPage::OnLogButton);
    m_logButton->setToolTip(QStringLiteral(
        "Start writing what is shown to GPSLogFile_HHMMSS.txt in the documents folder, or stop"));
    m_logFileEdit->setToolTip(QStringLiteral("The log file being written"));
    OnSize(width(), height());
    return true;
}

void CRawDataPage::SetClock(std::function<CLocalTime()> clock) {
    m_clock = std::move(clock);
}

void CRawDataPage::AppendText(const std::u16string& text) {
    if (m_nBatchDepth == 0 && HasPending()) {
        // Never ahead of lines still waiting. A line appended on its own (a
        // sent command's marker, rare) reaches the view at once, hidden or
        // not, as the lines before it.
        m_bShowHidden = true;
        ShowPending();
        m_bShowHidden = false;
    }
    if (m_rawEdit != nullptr) {
        const QString shown = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        const bool waits = m_nBatchDepth > 0;
        if (m_totalChars > kMaxViewChars) {
            if (waits) {
                m_bViewRestarts = true;
                m_pendingText.clear();
                m_nPendingLines = 0;
            } else {
                m_rawEdit->clear();
            }
            m_totalChars = 0;
        }
        if (waits) {
            m_pendingText += shown;
            ++m_nPendingLines;
        } else {
            m_rawEdit->moveCursor(QTextCursor::End);
            m_rawEdit->ensureCursorVisible();
            m_rawEdit->insertPlainText(shown);
            m_rawEdit->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }
        m_totalChars += static_cast<int>(text.size());
    }
    if (m_logFile != nullptr) {
        if (m_nBatchDepth > 0) {
            m_pendingLog += ToBytes(text);
        } else {
            WriteLog(ToBytes(text));
        }
    }
}

void CRawDataPage::BeginBatch() {
    ++m_nBatchDepth;
}

void CRawDataPage::EndBatch() {
    if (m_nBatchDepth == 0) {
        return;
    }
    --m_nBatchDepth;
    if (m_nBatchDepth == 0) {
        // The log gets each notification's lines as soon as they are framed,
        // in one write; only the view waits for its refresh, so the file
        // always holds at least what the view shows, whatever ends the
        // program.
        WritePendingLog();
    }
    const bool due =
        m_nRefreshMs <= 0 || !m_sinceShown.isValid() || m_sinceShown.elapsed() >= m_nRefreshMs;
    if (due) {
        ShowPending();
    } else if (!m_refreshTimer.isActive()) {
        m_refreshTimer.start(static_cast<int>(m_nRefreshMs - m_sinceShown.elapsed()));
    }
}

void CRawDataPage::ShowPending() {
    m_refreshTimer.stop();
    ShowPendingText();
    WritePendingLog();
    m_sinceShown.start();
}

void CRawDataPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ShowPendingText();
}

void CRawDataPage::ShowPendingText() {
    // Behind another tab the received text waits (the view starting again
    // keeps it to what the view would hold) and is laid out once, when the
    // page is shown.
    if (m_rawEdit == nullptr || (isHidden() && !m_bShowHidden)) {
        return;
    }
    if (m_bViewRestarts) {
        m_rawEdit->clear();
        m_bViewRestarts = false;
    }
    if (m_nPendingLines == 0) {
        return;
    }
    m_rawEdit->moveCursor(QTextCursor::End);
    m_rawEdit->ensureCursorVisible();
    m_rawEdit->insertPlainText(m_pendingText);
    if (m_nPendingLines > 1) {
        // Where the caret of the last line would have been scrolled to.
        m_rawEdit->ensureCursorVisible();
    }
    m_rawEdit->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    m_pendingText.clear();
    m_nPendingLines = 0;
}

void CRawDataPage::WritePendingLog() {
    // Taken first: a failed write closes the log, which writes what is pending.
    const std::string bytes = std::move(m_pendingLog);
    m_pendingLog.clear();
    if (m_logFile != nullptr && !bytes.empty()) {
        WriteLog(bytes);
    }
}

void CRawDataPage::WriteLog(const std::string& bytes) {
    // Written through at once (the stream is unbuffered), so that what the
    // user saw survives a crash.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_logFile) != bytes.size()) {
        OnLogWriteFailed(errno);
    }
}

void CRawDataPage::OnLogWriteFailed(int error) {
    // A log with a hole in it would pass for a whole one: logging stops at
    // the first write that fails (a full disk), and the file keeps what it
    // holds. Stopped first, so that lines arriving while the box is open are
    // not written either.
    const QString path = m_logFileEdit->text();
    const QString reason = error != 0 ? Reason(error) : QStringLiteral("write failed");
    CloseLogFile();
    m_logFileEdit->setText(QString());
    m_logButton->setText(kStart);
    Report(QStringLiteral("log %1 stopped: %2").arg(path, reason));
    AfxMessageBox(QStringLiteral("Error : log write failed, logging stopped!!\n%1\n%2")
                      .arg(path, reason));
}

void CRawDataPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CRawDataPage::OnSize(int cx, int cy) {
    if (m_rawEdit == nullptr) {
        return;
    }
    auto place = [](QWidget* w, int x, int y, int width, int height) {
        // A page smaller than the layout gives its controls no size, not a negative one.
        w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
        w->raise();
        w->show();
    };
    place(m_logFileLabel, 3, 0, 42, 18);
    place(m_logFileEdit, 46, 0, 300, 18);
    place(m_logButton, 348, 0, 50, 18);
    place(m_rawEdit, 0, 20, cx, cy - 20);
}

void CRawDataPage::OnLogButton() {
    if (m_logButton->text() != kStart) {
        CloseLogFile();
        m_logFileEdit->setText(QString());
        m_logButton->setText(kStart);
        return;
    }
    const CLocalTime now = m_clock();
    const QString baseName =
        QString::asprintf("GPSLogFile_%02d%02d%02d", now.Hour(), now.Minute(), now.Second());
    if (!OpenLogFile(DocumentsFolder(), baseName)) {
        AfxMessageBox(QStringLiteral("File open fail !!!"));
        return;
    }
    m_logButton->setText(kStop);
}

bool CRawDataPage::OpenLogFile(const QString& folder, const QString& baseName) {
    if (folder.isEmpty()) {
        Report(QStringLiteral("cannot open a log: no documents folder is known"));
        return false;
    }
    QString reason;
    if (!MakeDocumentsFolder(folder, reason)) {
        Report(QStringLiteral("cannot make the documents folder %1: %2").arg(folder, reason));
        return false;
    }
    for (int n = 1; n <= kMaxNameSuffix; ++n) {
        const QString name = n == 1 ? baseName + QStringLiteral(".txt")
                                    : QStringLiteral("%1_%2.txt").arg(baseName).arg(n);
        const QString path = QDir(folder).filePath(name);
        // "x": create the file, never open one that exists.
        m_logFile = std::fopen(QFile::encodeName(path).constData(), "wxe");
        if (m_logFile != nullptr) {
            std::setvbuf(m_logFile, nullptr, _IONBF, 0);
            m_logFileEdit->setText(QDir::toNativeSeparators(path));
            if (m_logHeader) {
                WriteLog(m_logHeader());  // the log's own line, not the view's
            }
            return m_logFile != nullptr;
        }
        const int error = errno;
        if (error != EEXIST) {
            Report(QStringLiteral("cannot open the log %1: %2").arg(path, Reason(error)));
            return false;
        }
    }
    Report(QStringLiteral("cannot open a log in %1: %2.txt and its numbered names up to _%3 "
                          "are all taken")
               .arg(folder, baseName)
               .arg(kMaxNameSuffix));
    return false;
}

void CRawDataPage::CloseLogFile() {
    // Lines of a batch under way were appended while this log was open.
    WritePendingLog();
    if (m_logFile != nullptr) {
        std::fclose(m_logFile);
        m_logFile = nullptr;
    }
}
