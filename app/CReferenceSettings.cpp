/*
 * Stores one text per receiver in the same INI file as the receiver choices, without parsing it.
 * Load tries the current key, then the older one; Save leaves at most the current one.
 */
#include "app/CReferenceSettings.h"

#include "app/CSettingsFile.h"

#include <QSettings>

namespace {

// The receiver's path under [references]: /dev/serial/by-id/usb-X reads
// "dev\serial\by-id\usb-X=...".
QString Key(const QString& receiver) {
    return CSettingsFile::ReceiverKey(QStringLiteral("references"), receiver);
}

QString OldKey(const QString& receiver) {
    return CSettingsFile::OldReceiverKey(QStringLiteral("references"), receiver);
}

}  // namespace

QString CReferenceSettings::Load(const QString& receiver) {
    if (!CSettingsFile::Usable()) {
        return {};
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    const QVariant value = settings.value(Key(receiver));
    // Only a missing entry falls back to the old key; one stored empty does not.
    return value.isValid() ? value.toString() : settings.value(OldKey(receiver)).toString();
}

void CReferenceSettings::Save(const QString& receiver, const QString& text) {
    if (!CSettingsFile::Usable()) {
        return;
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    // Removed even when the text is empty, or Load would bring the cleared point back from it.
    settings.remove(OldKey(receiver));
    if (text.isEmpty()) {
        settings.remove(Key(receiver));
    } else {
        settings.setValue(Key(receiver), text);
    }
}
