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
    // Where a receiver's entry of `section` is kept: its path under the
    // section, the path's slashes the file's own separators, so that
    // /dev/serial/by-id/usb-X of "references" reads
    // "[references] dev\serial\by-id\usb-X=...".
    static QString ReceiverKey(const QString& section, const QString& receiver);
    // How earlier versions wrote it: the path percent-encoded into one key,
    // which the file then encoded again ("%252Fdev%252Fpts%252F0").
    static QString OldReceiverKey(const QString& section, const QString& receiver);
};
