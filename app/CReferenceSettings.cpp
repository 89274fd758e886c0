#include "app/CReferenceSettings.h"

#include "app/CSettingsFile.h"

#include <QSettings>

namespace {

// A receiver key holds slashes: kept in one key, not as groups.
QString Key(const QString& receiver) {
    return QStringLiteral("references/%1").arg(QString::fromLatin1(receiver.toUtf8().toPercentEncoding()));
}

}  // namespace

QString CReferenceSettings::Load(const QString& receiver) {
    if (!CSettingsFile::Usable()) {
        return {};
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    return settings.value(Key(receiver)).toString();
}

void CReferenceSettings::Save(const QString& receiver, const QString& text) {
    if (!CSettingsFile::Usable()) {
        return;
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    if (text.isEmpty()) {
        settings.remove(Key(receiver));
    } else {
        settings.setValue(Key(receiver), text);
    }
}
