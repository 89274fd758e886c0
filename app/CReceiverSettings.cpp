/*
 * Keeps each receiver's family, speed and output in an INI file through QSettings. Key turns a
 * port name into the receiver's identity, and Group turns that into the place of its entries. Load
 * falls back to the older group, and Save moves what it finds there to the new one. With an empty
 * receiver or an unusable settings file, Load gives nothing and Save does nothing.
 */
#include "app/CReceiverSettings.h"

#include "app/CSettingsFile.h"
#include "platform/CPortTable.h"

#include <iterator>
#include <string>

#include <QSettings>

namespace {

// One group per receiver under [receivers]: /dev/ttyUSB0's speed reads
// "dev\ttyUSB0\baud=9600".
QString Group(const QString& receiver) {
    return CSettingsFile::ReceiverKey(QStringLiteral("receivers"), receiver);
}

QString OldGroup(const QString& receiver) {
    return CSettingsFile::OldReceiverKey(QStringLiteral("receivers"), receiver);
}

QString SettingKey(const QString& group, const char* name) {
    return group + QLatin1Char('/') + QLatin1String(name);
}

// The words an Output is stored by, in CUbloxOutput::Output's order.
constexpr const char* kOutputWords[] = {"nmea", "ubx", "both"};

// A QSettings cannot be copied; returning the temporary directly builds it in the caller's
// variable.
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
    // A choice stored by an earlier version is read where it was put.
    const QString group = settings.contains(SettingKey(Group(receiver), "receiver")) ||
                                  settings.contains(SettingKey(Group(receiver), "baud"))
                              ? Group(receiver)
                              : OldGroup(receiver);
    const QString family = settings.value(SettingKey(group, "receiver")).toString();
    const QString baud = settings.value(SettingKey(group, "baud")).toString();
    // An output or a date stored alone does not count as a choice.
    if (family.isEmpty() && baud.isEmpty()) {
        return std::nullopt;
    }
    Choice choice;
    choice.family = FamilyFromWord(family.toStdString());
    bool ok = false;
    const int n = baud.toInt(&ok);
    // "auto" gives 0 and "4800" gives 4800; a missing entry, "abc" or "-5" gives 9600.
    choice.baud = baud == QLatin1String("auto") ? 0 : (ok && n > 0 ? n : 9600);
    const QString output = settings.value(SettingKey(group, "output")).toString();
    for (std::size_t i = 0; i < std::size(kOutputWords); ++i) {
        // The position of the word is the enum value: "ubx" at index 1 becomes Output value 1. A
        // missing or unknown word leaves the output unset.
        if (output == QLatin1String(kOutputWords[i])) {
            choice.output = static_cast<CUbloxOutput::Output>(i);
        }
    }
    choice.date =
        QDate::fromString(settings.value(SettingKey(group, "date")).toString(), Qt::ISODate);
    return choice;
}

void CReceiverSettings::Save(const QString& receiver, const Choice& choice) {
    if (receiver.isEmpty() || !CSettingsFile::Usable()) {
        return;
    }
    // One stored the old way moves to the new group, its output with it.
    const std::optional<Choice> before = Load(receiver);
    const QString group = Group(receiver);
    QSettings settings = Settings();
    // Where both names are the same, remove would clear the group about to be written. Load has to
    // run before this, since the old output lives on only in its result.
    if (OldGroup(receiver) != group) {
        settings.remove(OldGroup(receiver));
    }
    std::optional<CUbloxOutput::Output> output = choice.output;
    // With "ubx" stored and no output in the choice, "ubx" is written again, also when it came
    // from the old group.
    if (!output && before) {
        output = before->output;
    }
    const std::string_view word = choice.family ? FamilyWord(*choice.family) : "auto";
    // A string_view need not end in a null character, so its length is passed along.
    settings.setValue(SettingKey(group, "receiver"),
                      QString::fromLatin1(word.data(), static_cast<int>(word.size())));
    settings.setValue(SettingKey(group, "baud"),
                      choice.baud == 0 ? QStringLiteral("auto") : QString::number(choice.baud));
    if (output) {  // none given: the one stored stays
        // A new Output value needs its word in kOutputWords, or this index runs past the array.
        settings.setValue(SettingKey(group, "output"),
                          QLatin1String(kOutputWords[static_cast<int>(*output)]));
    }
    settings.setValue(SettingKey(group, "date"), QDate::currentDate().toString(Qt::ISODate));
}

QString CReceiverSettings::Key(const CPortTable* table, const QString& port) {
    if (!table) {
        return port;
    }
    const CPortTable::Entry* entry = table->Find(CPortTable::ParsePortName(port.toStdU16String()));
    // The empty key makes Load and Save do nothing for such a port.
    if (!entry) {
        return QString();
    }
    return QString::fromStdString(entry->byId.empty() ? entry->path : entry->byId);
}
