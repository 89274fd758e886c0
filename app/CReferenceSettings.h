#pragma once

#include <QString>

// The reference point typed on the Position tab for each receiver (its
// /dev/serial/by-id name, else its device path, as CReceiverSettings keys
// it), as its text "LAT,LON[,ALT]", remembered between runs beside the
// receiver choices (QSettings, organisation and application "quenvar").
class CReferenceSettings {
public:
    // Empty when none was given (the mean is the centre).
    static QString Load(const QString& receiver);
    static void Save(const QString& receiver, const QString& text);
};
