#pragma once

#include <optional>

#include <QDate>
#include <QString>

#include "receivers/CUbloxOutput.h"
#include "receivers/ReceiverFamily.h"

class CPortTable;

// The receiver family and serial speed chosen on the Receiver tab, and the
// Output last set on a u-blox receiver there, remembered
// between runs per receiver (QSettings, organisation and application
// "quenvar"): a receiver is known by its /dev/serial/by-id name where it has
// one, by its device path otherwise, so a choice follows the receiver, not
// the COM number it happens to get. Options given on the command line are
// never stored.
class CReceiverSettings {
public:
    struct Choice {
        std::optional<ReceiverFamily> family;  // nullopt: Auto
        int baud = 9600;                       // 0: Auto
        std::optional<CUbloxOutput::Output> output;  // nullopt: never set
        QDate date;                            // when it was chosen; invalid: unknown
    };

    // What was last chosen for the receiver `receiver` (its by-id name or
    // path); nothing when never chosen.
    static std::optional<Choice> Load(const QString& receiver);
    // Stores `choice` with today's date; without an output, the one stored
    // stays.
    static void Save(const QString& receiver, const Choice& choice);
    // The receiver behind a COM name, as its choices are remembered: its
    // by-id name, else its device path; empty for a number the table does
    // not know; the COM name itself without a table.
    static QString Key(const CPortTable* table, const QString& port);
};
