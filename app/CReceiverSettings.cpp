#include "app/CReceiverSettings.h"

#include <string>

#include <QSettings>

namespace {

QString Key(const QString& port, const char* name) {
    return QStringLiteral("ports/%1/%2").arg(port, QLatin1String(name));
}

}  // namespace

std::optional<CReceiverSettings::Choice> CReceiverSettings::Load(const QString& port) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    const QString receiver = settings.value(Key(port, "receiver")).toString();
    const QString baud = settings.value(Key(port, "baud")).toString();
    if (receiver.isEmpty() && baud.isEmpty()) {
        return std::nullopt;
    }
    Choice choice;
    choice.family = FamilyFromWord(receiver.toStdString());
    bool ok = false;
    const int n = baud.toInt(&ok);
    choice.baud = baud == QLatin1String("auto") ? 0 : (ok && n > 0 ? n : 9600);
    return choice;
}

void CReceiverSettings::Save(const QString& port, const Choice& choice) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                       QStringLiteral("quenvar"));
    const std::string_view word = choice.family ? FamilyWord(*choice.family) : "auto";
    settings.setValue(Key(port, "receiver"), QString::fromLatin1(word.data(), static_cast<int>(word.size())));
    settings.setValue(Key(port, "baud"),
                      choice.baud == 0 ? QStringLiteral("auto") : QString::number(choice.baud));
}
