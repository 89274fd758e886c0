#include "app/CReferenceSettings.h"

#include "app/CSettingsFile.h"

#include <QSettings>

namespace {

// The receiver's path under [references], its slashes the file's own
// separators: /dev/serial/by-id/usb-X reads "dev\serial\by-id\usb-X=...".
QString Key(const QString& receiver) {
    QString path = receiver;
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    return QStringLiteral("references/") + path;
}

// How earlier versions wrote it: the path percent-encoded into one key,
// which the file then encoded again ("%252Fdev%252Fpts%252F0").
QString OldKey(const QString& receiver) {
    return QStringLiteral("references/%1")
        .arg(QString::fromLatin1(receiver.toUtf8().toPercentEncoding()));
}

}  // namespace

QString CReferenceSettings::Load(const QString& receiver) {
    if (!CSettingsFile::Usable()) {
        return {};
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    const QVariant value = settings.value(Key(receiver));
    return value.isValid() ? value.toString() : settings.value(OldKey(receiver)).toString();
}

void CReferenceSettings::Save(const QString& receiver, const QString& text) {
    if (!CSettingsFile::Usable()) {
        return;
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    settings.remove(OldKey(receiver));
    if (text.isEmpty()) {
        settings.remove(Key(receiver));
    } else {
        settings.setValue(Key(receiver), text);
    }
}
