#include "app/CReceiverSettings.h"

#include "app/CSettingsFile.h"

#include <iterator>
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
    const QString output = settings.value(Key(receiver, "output")).toString();
    for (std::size_t i = 0; i < std::size(kOutputWords); ++i) {
        if (output == QLatin1String(kOutputWords[i])) {
            choice.output = static_cast<CUbloxOutput::Output>(i);
        }
    }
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
    if (choice.output) {
        settings.setValue(Key(receiver, "output"),
                          QLatin1String(kOutputWords[static_cast<int>(*choice.output)]));
    } else {
        settings.remove(Key(receiver, "output"));
    }
    settings.setValue(Key(receiver, "date"), QDate::currentDate().toString(Qt::ISODate));
}
