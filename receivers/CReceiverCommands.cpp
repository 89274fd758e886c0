/*
 * Builds the commands for a receiver, and writes and reads back the marker lines that record them.
 * Reset, Identify and Typed each fill a SentCommand whose shown text comes from DisplayText; the
 * first two take their bytes from the object that Family picks. MarkerLine joins time, what and
 * text, and ParseMarkerLine splits them again. A marker's family and reset are found by comparing
 * its what with the strings of ResetWhat and IdentifyWhat, so a change of wording there also
 * decides which older lines are still recognised.
 */
#include "receivers/CReceiverCommands.h"

#include <cstdio>

#include "receivers/CMediaTekFamily.h"
#include "receivers/CSirfFamily.h"
#include "receivers/CUbloxFamily.h"
#include "receivers/NmeaCommand.h"

namespace {

const CSirfFamily kSirf;
const CMediaTekFamily kMediaTek;
const CUbloxFamily kUblox;

std::string ResetWhat(ReceiverFamily family, ResetKind kind) {
    return std::string(ResetKindName(kind)) + " reset (" + std::string(FamilyName(family)) + ")";
}

std::string IdentifyWhat(ReceiverFamily family) {
    return "Identify (" + std::string(FamilyName(family)) + ")";
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// Reads exactly the given number of decimal digits starting at index at; a sign, a blank or the
// end of the text makes it fail. After a failure out can hold the digits read so far, so it is
// only meaningful when the result is true.
bool ReadNumber(std::string_view s, std::size_t at, std::size_t digits, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') {
            return false;
        }
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

const IReceiverFamily& CReceiverCommands::Family(ReceiverFamily family) {
    switch (family) {
        case ReceiverFamily::Sirf:
            return kSirf;
        case ReceiverFamily::MediaTek:
            return kMediaTek;
        case ReceiverFamily::Ublox:
            return kUblox;
    }
    // A reference has to be returned, so a value outside the families above falls back to SiRF.
    return kSirf;
}

SentCommand CReceiverCommands::Reset(ReceiverFamily family, ResetKind kind) {
    SentCommand c;
    c.bytes = Family(family).Reset(kind);
    c.what = ResetWhat(family, kind);
    c.text = DisplayText(c.bytes);
    c.family = family;
    c.reset = kind;
    return c;
}

std::optional<SentCommand> CReceiverCommands::Identify(ReceiverFamily family) {
    SentCommand c;
    c.bytes = Family(family).Identify();
    if (c.bytes.empty()) {
        return std::nullopt;
    }
    c.what = IdentifyWhat(family);
    c.text = DisplayText(c.bytes);
    c.family = family;
    return c;
}

std::optional<SentCommand> CReceiverCommands::Typed(std::string_view typed) {
    const std::string_view text = Trim(typed);
    if (text.empty()) {
        return std::nullopt;
    }
    SentCommand c;
    c.what = "Command";
    if (text[0] == '$') {
        // Trim has already removed a line ending typed at the end. A line break or other control
        // character further in refuses the whole text, as it would otherwise be sent inside the
        // sentence.
        for (char ch : text) {
            if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) {
                return std::nullopt;
            }
        }
        const std::size_t star = text.rfind('*');
        // In "$PMTK000*32" the star is at 8, and 8 + 3 equals the size of 11. That equality also
        // keeps the two digit lookups inside the text. A checksum in this form is sent as typed,
        // with only CR LF added.
        const bool hasChecksum = star != std::string_view::npos && star + 3 == text.size() &&
                                 HexDigitValue(text[star + 1]) >= 0 &&
                                 HexDigitValue(text[star + 2]) >= 0;
        if (hasChecksum) {
            c.bytes.assign(text.begin(), text.end());
            c.bytes.push_back('\r');
            c.bytes.push_back('\n');
        } else {
            // NmeaCommand gets the text without its "$", in the same form as the families pass
            // theirs.
            c.bytes = NmeaCommand(text.substr(1));
        }
        c.text = DisplayText(c.bytes);
        return c;
    }
    // Hexadecimal bytes: pairs of digits, blanks (or commas) between bytes
    // optional; a "0x" before a byte is allowed.
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == ' ' || ch == '\t' || ch == ',') {
            ++i;
            continue;
        }
        // "x" is not a hexadecimal digit, so "0x" cannot be confused with the start of a data
        // byte.
        if (ch == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            i += 2;
        }
        // The bounds test comes first because skipping "0x" may have reached the end. "B5 6" fails
        // here for want of a second digit, and "B 5" because a blank may not split a pair.
        if (i + 1 >= text.size() || HexDigitValue(text[i]) < 0 || HexDigitValue(text[i + 1]) < 0) {
            return std::nullopt;
        }
        // "B5" gives 11 * 16 + 5 = 181.
        c.bytes.push_back(
            static_cast<std::uint8_t>(HexDigitValue(text[i]) * 16 + HexDigitValue(text[i + 1])));
        i += 2;
    }
    if (c.bytes.empty()) {
        return std::nullopt;
    }
    c.text = DisplayText(c.bytes);
    return c;
}

std::string CReceiverCommands::DisplayText(std::span<const std::uint8_t> bytes) {
    // Text only for a whole line: "$", printable characters, CR LF.
    std::span<const std::uint8_t> line;
    if (bytes.size() >= 3 && bytes[bytes.size() - 2] == '\r' && bytes.back() == '\n') {
        line = bytes.first(bytes.size() - 2);
    }
    // line is still empty when the bytes do not end in CR LF; testing that first guards line[0]
    // and sends such bytes to the hexadecimal form.
    bool text = !line.empty() && line[0] == '$';
    for (std::uint8_t b : line) {
        text = text && b >= 0x20 && b <= 0x7E;
    }
    if (text) {
        return std::string(line.begin(), line.end());
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (std::uint8_t b : bytes) {
        if (!hex.empty()) {
            hex.push_back(' ');
        }
        // The high half comes first: 0xB5 is written as "B", then "5".
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 0xF]);
    }
    return hex;
}

std::string CReceiverCommands::MarkerLine(int hour, int minute, int second, int millisecond,
                                          const SentCommand& command) {
    // A time of day takes 12 characters and the closing zero; snprintf would cut a longer result
    // instead of writing past the array.
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", hour, minute, second, millisecond);
    return "# " + std::string(time) + " sent " + command.what + ": " + command.text + "\r\n";
}

bool CReceiverCommands::FitsMarkerLine(const SentCommand& command) {
    // The time fields are padded to a fixed width, so zeros give the same length as any real time
    // of day.
    return MarkerLine(0, 0, 0, 0, command).size() <= kMaxMarkerLine;
}

std::optional<CReceiverCommands::Marker> CReceiverCommands::ParseMarkerLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // "# HH:MM:SS.mmm sent " is 20 characters.
    int h = 0, m = 0, s = 0, ms = 0;
    // The size test must stay first: it makes the fixed indexes valid and keeps substr from
    // throwing on a short line. The time's digits sit at 2, 5, 8 and 11, and " sent " at 14 to 19.
    if (line.size() < 20 || !line.starts_with("# ") || line[4] != ':' || line[7] != ':' ||
        line[10] != '.' || line.substr(14, 6) != " sent " || !ReadNumber(line, 2, 2, h) ||
        !ReadNumber(line, 5, 2, m) || !ReadNumber(line, 8, 2, s) || !ReadNumber(line, 11, 3, ms)) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(20);
    // The first ": " ends what, so no what may contain one, while text may, since later ones stay
    // part of it.
    const std::size_t colon = rest.find(": ");
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    Marker marker;
    // 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    marker.timeOfDayMs = ((h * 60 + m) * 60 + s) * 1000 + ms;
    marker.what = rest.substr(0, colon);
    marker.text = rest.substr(colon + 2);
    // A what that matches none of these, such as "Command", leaves family and reset empty but is
    // still a marker; an Identify sets the family alone.
    for (ReceiverFamily family : kAllFamilies) {
        for (ResetKind kind : kAllResets) {
            if (marker.what == ResetWhat(family, kind)) {
                marker.family = family;
                marker.reset = kind;
            }
        }
        if (marker.what == IdentifyWhat(family)) {
            marker.family = family;
        }
    }
    return marker;
}
