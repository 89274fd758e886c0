#pragma once

#include <QString>

// The reference point typed on the Position tab for each port ("COM3"), as
// its text "LAT,LON[,ALT]", remembered between runs beside the receiver
// choices (QSettings, organisation and application "quenvar").
class CReferenceSettings {
public:
    // Empty when none was given (the mean is the centre).
    static QString Load(const QString& port);
    static void Save(const QString& port, const QString& text);
};
