#include "platform/qt/DocumentsFolder.h"

#include <QStandardPaths>

namespace {
QString& Override() {
    static QString path;
    return path;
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
