/*
 * Finds the settings file, decides whether it may be used, and builds the keys under which a
 * receiver's entries stand.
 */
#include "app/CSettingsFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <QStandardPaths>

QString CSettingsFile::Path() {
    // Where QSettings keeps the user's INI file of organisation and
    // application "quenvar"; found without QSettings, which reads it at once.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quenvar/quenvar.ini");
}

bool CSettingsFile::Usable() {
    // The first call's answer holds for the whole process: a file that changes later is not looked
    // at again.
    static const bool usable = [] {
        const QByteArray path = Path().toLocal8Bit();
        struct stat st {};
        // stat follows links, so a link to a regular file passes.
        if (stat(path.constData(), &st) != 0) {
            return errno == ENOENT;  // made when something is saved
        }
        const char* why = nullptr;
        if (!S_ISREG(st.st_mode)) {
            why = "is not a regular file";
        } else if (st.st_size > kMaxBytes) {
            why = "is larger than 1 MB";
        }
        if (why != nullptr) {
            std::fprintf(stderr, "quenvar: settings file %s %s; it is ignored\n",
                         path.constData(), why);
            return false;
        }
        return true;
    }();
    return usable;
}

QString CSettingsFile::ReceiverKey(const QString& section, const QString& receiver) {
    QString path = receiver;
    // A leading slash would leave an empty part in the key: "/dev/ttyS0" in "references" becomes
    // "references/dev/ttyS0".
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    return section + QLatin1Char('/') + path;
}

QString CSettingsFile::OldReceiverKey(const QString& section, const QString& receiver) {
    // The slashes are encoded too, so the path stays one key: "/dev/pts/0" gives
    // "%2Fdev%2Fpts%2F0".
    return section + QLatin1Char('/') + QString::fromLatin1(receiver.toUtf8().toPercentEncoding());
}
