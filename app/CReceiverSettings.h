#pragma once

#include <optional>

#include <QString>

#include "receivers/ReceiverFamily.h"

// The receiver family and serial speed chosen for each port, remembered
// between runs (QSettings, organisation and application "quenvar").
class CReceiverSettings {
public:
    struct Choice {
        std::optional<ReceiverFamily> family;  // nullopt: Auto
        int baud = 9600;                       // 0: Auto
    };

    // What was last chosen for `port` ("COM3"); nothing when never chosen.
    static std::optional<Choice> Load(const QString& port);
    static void Save(const QString& port, const Choice& choice);
};
