/*
 * Drives a real page without an event loop: it clicks the log button, appends the arguments as
 * text, then sleeps until a signal ends the process. Exit codes 2, 3 and 4 tell which step failed.
 */
#include "LogChild.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include <QPushButton>
#include <QString>
#include <QWidget>

#include "pages/CRawDataPage.h"
#include "platform/qt/CDialogBuilder.h"
#include "platform/qt/DocumentsFolder.h"
#include "res/resource.h"

int RunLogChild(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    SetDocumentsFolder(QString::fromLocal8Bit(argv[2]));
    QWidget dialog;
    CRawDataPage page;
    if (!page.Create(&dialog)) {
        return 3;
    }
    auto* button = qobject_cast<QPushButton*>(CDialogBuilder::Find(&page, IDC_LOG_BUTTON));
    button->click();
    if (button->text() != QStringLiteral("Stop")) {
        return 4;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string text = argv[i];
        // Each byte becomes one UTF-16 unit, so only ASCII text arrives unchanged.
        page.AppendText(std::u16string(text.begin(), text.end()));
    }
    std::printf("logging\n");
    // Standard output to a pipe is buffered, so without this the parent would not see the line
    // while the child waits.
    std::fflush(stdout);
    for (;;) {
        // pause returns after a handled signal, hence the loop.
        pause();
    }
}
