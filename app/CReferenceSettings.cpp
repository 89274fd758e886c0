#include "app/CReferenceSettings.h"

#include <QSettings>

namespace {

QString Key(const QString& port) {
    return QStringLiteral("ports/%1/reference").arg(port);
}

}  // namespace

QString CReferenceSettings::Load(const QString& port) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    return settings.value(Key(port)).toString();
}

void CReferenceSettings::Save(const QString& port, const QString& text) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    if (text.isEmpty()) {
        settings.remove(Key(port));
    } else {
        settings.setValue(Key(port), text);
    }
}
