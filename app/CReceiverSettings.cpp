#include "app/CReceiverSettings.h"

#include "app/CSettingsFile.h"

#include <string>

#include <QSettings>
#include <QUrl>

namespace {

// One group per receiver; its name escaped, as a path holds the settings'
// own group separator.
QString Key(const QString& receiver, const char* name) {
    return QStringLiteral("receivers/%1/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(receiver)), QLatin1String(name));
}

QSettings Settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                     QStringLiteral("quenvar"));
}

}  // namespace

std::optional<CReceiverSettings::Choice> CReceiverSettings::Load(const QString& receiver) {
    if (receiver.isEmpty() || !CSettingsFile::Usable()) {
        return std::nullopt;
    }
    const QSettings settings = Settings();
    const QString family = settings.value(Key(receiver, "receiver")).toString();
    const QString baud = settings.value(Key(receiver, "baud")).toString();
    if (family.isEmpty() && baud.isEmpty()) {
        return std::nullopt;
    }
    Choice choice;
    choice.family = FamilyFromWord(family.toStdString());
    bool ok = false;
    const int n = baud.toInt(&ok);
    choice.baud = baud == QLatin1String("auto") ? 0 : (ok && n > 0 ? n : 9600);
    choice.date = QDate::fromString(settings.value(Key(receiver, "date")).toString(), Qt::ISODate);
    return choice;
}

void CReceiverSettings::Save(const QString& receiver, const Choice& choice) {
    if (receiver.isEmpty() || !CSettingsFile::Usable()) {
        return;
    }
    QSettings settings = Settings();
    const std::string_view word = choice.family ? FamilyWord(*choice.family) : "auto";
    settings.setValue(Key(receiver, "receiver"),
                      QString::fromLatin1(word.data(), static_cast<int>(word.size())));
    settings.setValue(Key(receiver, "baud"),
                      choice.baud == 0 ? QStringLiteral("auto") : QString::number(choice.baud));
    settings.setValue(Key(receiver, "date"), QDate::currentDate().toString(Qt::ISODate));
}
