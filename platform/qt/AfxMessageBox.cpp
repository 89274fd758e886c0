/*
 * Shows a modal warning box, or passes the text to the hook when one is set, in which case no
 * window opens and the count of open boxes stays as it was.
 */
#include "platform/qt/AfxMessageBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace {
std::function<void(const QString&)>& Hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

int g_nOpenBoxes = 0;
}  // namespace

bool IsMessageBoxOpen() {
    return g_nOpenBoxes > 0;
}

void SetMessageBoxHook(std::function<void(const QString&)> hook) { Hook() = std::move(hook); }

void AfxMessageBox(const QString& text) {
    if (Hook()) {
        Hook()(text);
        return;
    }
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // exec runs its own event loop, so another handler can open a second box before this one
    // returns; a count, unlike a flag, stays above zero until the outermost box has closed.
    ++g_nOpenBoxes;
    box.exec();
    --g_nOpenBoxes;
}

void AfxMessageBox(const std::u16string& text) {
    AfxMessageBox(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}
