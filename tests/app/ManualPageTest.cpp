// The window's manual page against the window itself: every tab the window
// has, and every file it writes, named as the program names them. The lists
// come from the program, so a tab or a file added later and left out of the
// page fails here.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "platform/qt/DocumentsFolder.h"
#include "support/CScriptedSerialLayer.h"
#include "ttff/CTtffCsvFile.h"

namespace {

// The page's hand-written sections as plain text: the roff escapes and font
// changes taken out.
QString PageText() {
    QFile file(QStringLiteral(QUENVAR_TESTDATA "/../packaging/man/quenvar.h2m"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return text;
}

// A file name with its time stamp and reset in words: TTFF_YYYYMMDD_HHMMSS_RESET.csv.
QString Pattern(QString name) {
    name.replace(QRegularExpression(QStringLiteral("\\d{8}")), QStringLiteral("YYYYMMDD"));
    name.replace(QRegularExpression(QStringLiteral("\\d{6}")), QStringLiteral("HHMMSS"));
    name.replace(QStringLiteral("Cold"), QStringLiteral("RESET"));
    return name;
}

TEST(ManualPage, NamesEveryTabOfTheWindow) {
    MessageCatcher messages;
    CScriptedSerialLayer layer;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    DialogControls c(dlg);
    const QString page = PageText();
    const QString window = page.section(QStringLiteral("[THE WINDOW]"), 1).section('[', 0, 0);
    ASSERT_GE(c.pageTab->count(), 6);
    for (int i = 0; i < c.pageTab->count(); ++i) {
        const QString tab = c.pageTab->tabText(i);
        EXPECT_TRUE(window.contains(QStringLiteral("\n.B ") + tab + QLatin1Char('\n')))
            << "the tab \"" << tab.toStdString() << "\" is not described under THE WINDOW";
    }
    EXPECT_FALSE(page.contains(QStringLiteral("three pages")));
}

// The files: the log RawData's Start writes (made here in a scratch documents
// folder), the TTFF tab's CSV and JSON, and the settings file.
TEST(ManualPage, NamesEveryFileTheWindowWrites) {
    MessageCatcher messages;
    QTemporaryDir documents;
    SetDocumentsFolder(documents.path());
    CScriptedSerialLayer layer;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    auto* start = qobject_cast<QPushButton*>(
        CDialogBuilder::Find(dlg.findChild<CRawDataPage*>(), IDC_LOG_BUTTON));
    ASSERT_NE(start, nullptr);
    start->click();
    start->click();
    const QStringList logs = QDir(documents.path()).entryList(QDir::Files);
    SetDocumentsFolder(QString());
    ASSERT_EQ(logs.size(), 1) << messages.Texts().join('|').toStdString();

    const QString csv =
        QString::fromStdString(CTtffCsvFile::FileName(1717243200, ResetKind::Cold));
    const QString json = csv.chopped(4) + QStringLiteral(".json");
    const QString settings =
        QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                            QStringLiteral("quenvar"))
                      .fileName())
            .fileName();
    const QString files = PageText().section(QStringLiteral("[FILES]"), 1).section('[', 0, 0);
    for (const QString& name : {Pattern(logs[0]), Pattern(csv), Pattern(json),
                                QStringLiteral("quenvar/") + settings}) {
        EXPECT_TRUE(files.contains(name)) << name.toStdString() << " is not under FILES";
    }
    EXPECT_EQ(Pattern(logs[0]), "GPSLogFile_HHMMSS.txt");
}

}  // namespace
