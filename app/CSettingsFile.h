#pragma once

#include <QString>

// The program's settings file, $XDG_CONFIG_HOME/quenvar/quenvar.ini. It is
// read only when it is a regular file of at most 1 MB (or missing): a FIFO
// there would hang the program in open(), and a huge file would take its
// memory and seconds to read. Anything else is ignored with one line on
// standard error, and nothing is read from it or written to it.
class CSettingsFile {
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    static QString Path();
    // Whether the file may be used; looked at once, the line written once.
    static bool Usable();
};
