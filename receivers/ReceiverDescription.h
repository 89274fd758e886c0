#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receivers/ReceiverFamily.h"

// How the family whose commands are sent came to be: chosen by the user (or
// on the command line), detected from what the receiver sent, or assumed
// (SiRF) because nothing told.
enum class FamilySource { Chosen, Detected, Assumed };

// "chosen", "detected", "assumed".
const char* FamilySourceName(FamilySource source);

// What was tested, and with what: the receiver as the program knows it at one
// moment, for the log's first line and the TTFF files.
struct ReceiverDescription {
    std::string program;     // "Quenvar 0.1.0"
    std::string host;        // the machine's name
    std::string comName;     // "COM2"; empty where ports are known by path
    std::string devicePath;  // "/dev/ttyUSB0"
    std::string byId;        // its name in /dev/serial/by-id; empty when none
    int baud = 0;            // 0: not open
    ReceiverFamily family = ReceiverFamily::Sirf;  // the family in effect
    FamilySource source = FamilySource::Assumed;
    std::vector<std::string> versions;  // what the receiver says of itself

    bool operator==(const ReceiverDescription&) const = default;

    // The version texts in one: "AXN_2.10_3.0; MediaTek MT3339"; empty when none.
    std::string VersionText() const;

    // The receiver in one line: "COM2 /dev/ttyUSB0 9600 baud, MediaTek
    // (detected) AXN_2.10_3.0", the COM name and path left out when unknown.
    std::string Summary() const;
    std::string Summary(const std::string& familyText) const;

    // The log's first line, a marker line like the sent-command ones:
    // "# 2026-12-25 10:55:08 Quenvar 0.1.0 COM2 /dev/ttyUSB0 9600 baud,
    // MediaTek (detected) AXN_2.10_3.0\r\n"; localTime: "2026-12-25 10:55:08".
    // With no port open (baud 0): "# 2026-12-25 10:55:08 Quenvar 0.1.0, no
    // port open\r\n". Written while the receiver is still being identified
    // (familyPending), an assumed family reads "family not known yet".
    std::string LogHeaderLine(const std::string& localTime, bool familyPending = false) const;

    // The family in effect as the user reads it: "SiRF assumed: not identified"
    // when assumed, else "MediaTek (detected)".
    std::string FamilyText() const;
};

// A log's first line read back (as LogHeaderLine writes it, line ending
// optional): its text after "# ", "2026-12-25 10:55:08 Quenvar 0.1.0 COM2
// ..."; nothing for other lines.
std::optional<std::string> ParseLogHeaderLine(std::string_view line);

// Whose log it is, as its first line (read back by ParseLogHeaderLine) says:
// the words between the program's name and version and the speed, "COM2",
// "/dev/ttyUSB0". Empty for a log begun with no port open.
std::vector<std::string> LogHeaderNames(std::string_view text);

// The receiver a log's first line (read back by ParseLogHeaderLine)
// describes: its program, names, speed, family and version texts as
// LogHeaderLine wrote them (host and by-id name are not in it). Nothing for
// a log begun with no port open or a line of another form.
std::optional<ReceiverDescription> LogHeaderReceiver(std::string_view text);

// The machine's name (gethostname); empty when it has none.
std::string HostName();
