#include "app/CReceiverSettings.h"

#include "app/CSettingsFile.h"
#include "platform/CPortTable.h"

#include <iterator>
#include <string>

#include <QSettings>
#include <QUrl>

namespace {

// One group per receiver; its name escaped, as a path holds the settings'
// own group separator.
QString SettingKey(const QString& receiver, const char* name) {
    return QStringLiteral("receivers/%1/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(receiver)), QLatin1String(name));
}

// The words an Output is stored by, in CUbloxOutput::Output's order.
constexpr const char* kOutputWords[] = {"nmea", "ubx", "both"};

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
    const QString family = settings.value(SettingKey(receiver, "receiver")).toString();
    const QString baud = settings.value(SettingKey(receiver, "baud")).toString();
    if (family.isEmpty() && baud.isEmpty()) {
        return std::nullopt;
    }
    Choice choice;
    choice.family = FamilyFromWord(family.toStdString());
    bool ok = false;
    const int n = baud.toInt(&ok);
    choice.baud = baud == QLatin1String("auto") ? 0 : (ok && n > 0 ? n : 9600);
    const QString output = settings.value(SettingKey(receiver, "output")).toString();
    for (std::size_t i = 0; i < std::size(kOutputWords); ++i) {
        if (output == QLatin1String(kOutputWords[i])) {
            choice.output = static_cast<CUbloxOutput::Output>(i);
        }
    }
    choice.date =
        QDate::fromString(settings.value(SettingKey(receiver, "date")).toString(), Qt::ISODate);
    return choice;
}

void CReceiverSettings::Save(const QString& receiver, const Choice& choice) {
    if (receiver.isEmpty() || !CSettingsFile::Usable()) {
        return;
    }
    QSettings settings = Settings();
    const std::string_view word = choice.family ? FamilyWord(*choice.family) : "auto";
    settings.setValue(SettingKey(receiver, "receiver"),
                      QString::fromLatin1(word.data(), static_cast<int>(word.size())));
    settings.setValue(SettingKey(receiver, "baud"),
                      choice.baud == 0 ? QStringLiteral("auto") : QString::number(choice.baud));
    if (choice.output) {  // none given: the one stored stays
        settings.setValue(SettingKey(receiver, "output"),
                          QLatin1String(kOutputWords[static_cast<int>(*choice.output)]));
    }
    settings.setValue(SettingKey(receiver, "date"), QDate::currentDate().toString(Qt::ISODate));
}

QString CReceiverSettings::Key(const CPortTable* table, const QString& port) {
    if (!table) {
        return port;
    }
    const CPortTable::Entry* entry = table->Find(CPortTable::ParsePortName(port.toStdU16String()));
    if (!entry) {
        return QString();
    }
    return QString::fromStdString(entry->byId.empty() ? entry->path : entry->byId);
}
