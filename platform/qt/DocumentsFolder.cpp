/*
 * Gives the documents folder, or the replacement set for it, and creates a folder path level by
 * level. MakeDocumentsFolder works on the path passed to it and does not consult the replacement.
 */
#include "platform/qt/DocumentsFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

namespace {
QString& Override() {
    static QString path;
    return path;
}

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
}  // namespace

QString DocumentsFolder() {
    if (!Override().isEmpty()) {
        return Override();
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void SetDocumentsFolder(const QString& path) {
    Override() = path;
}

bool MakeDocumentsFolder(const QString& folder, QString& reason) {
    const QByteArray path = QFile::encodeName(folder);
    if (path.isEmpty()) {
        reason = Reason(ENOENT);
        return false;
    }
    // From the top down: each part of the path that is missing is made.
    for (qsizetype end = path.indexOf('/', 1);; end = path.indexOf('/', end + 1)) {
        // For "/a/b/c" the parts are "/a", "/a/b" and, once no slash is left and end is -1, the
        // whole path. The search starts at index 1 so that the root's slash does not yield an
        // empty part.
        const QByteArray part = end < 0 ? path : path.left(end);
        struct stat st {};
        if (stat(part.constData(), &st) != 0) {
            // EEXIST means the name appeared between stat and mkdir, so the walk goes on. In the
            // failing case errno is stat's own unless that was ENOENT, and mkdir's otherwise.
            if (errno != ENOENT || (mkdir(part.constData(), 0755) != 0 && errno != EEXIST)) {
                reason = Reason(errno);
                return false;
            }
        } else if (!S_ISDIR(st.st_mode)) {
            reason = Reason(ENOTDIR);
            return false;
        }
        if (end < 0) {
            return true;
        }
    }
}
