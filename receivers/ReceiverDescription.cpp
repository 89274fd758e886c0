/*
 * Writes a receiver's description as one log line and reads such a line back. Summary joins names,
 * speed, family and versions, and LogHeaderLine puts the time and program before it.
 * ParseLogHeaderLine checks the opening and strips the "# "; LogHeaderNames and LogHeaderReceiver
 * work on the text it returns. The readers search for the exact wording of the writers, so the two
 * sides must change together.
 */
#include "receivers/ReceiverDescription.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

const char* FamilySourceName(FamilySource source) {
    switch (source) {
        case FamilySource::Chosen:
            return "chosen";
        case FamilySource::Detected:
            return "detected";
        case FamilySource::Assumed:
            return "assumed";
    }
    return "?";
}

std::string ReceiverDescription::VersionText() const {
    std::string text;
    for (const std::string& v : versions) {
        // The separator goes in only once there is text, so none leads.
        text += (text.empty() ? "" : "; ") + v;
    }
    return text;
}

// LogHeaderReceiver calls this to learn what to look for, so a new wording is written and read
// alike, but logs with the old wording no longer match.
std::string ReceiverDescription::FamilyText() const {
    if (source == FamilySource::Assumed) {
        return std::string(FamilyName(family)) + " assumed: not identified";
    }
    return std::string(FamilyName(family)) + " (" + FamilySourceName(source) + ")";
}

std::string ReceiverDescription::Summary() const {
    return Summary(FamilyText());
}

std::string ReceiverDescription::Summary(const std::string& familyText) const {
    std::string text;
    for (const std::string* part : {&comName, &devicePath}) {
        if (!part->empty()) {
            text += *part + " ";
        }
    }
    // The readers find the speed by " baud, ", spaces and comma included.
    text += baud > 0 ? std::to_string(baud) + " baud, " : "not open, ";
    text += familyText;
    const std::string v = VersionText();
    if (!v.empty()) {
        text += " " + v;
    }
    return text;
}

std::string ReceiverDescription::LogHeaderLine(const std::string& localTime,
                                               bool familyPending) const {
    // Only an assumed family is hidden while identification runs; a chosen or detected one is
    // already known.
    const bool unknown = familyPending && source == FamilySource::Assumed;
    std::string line =
        "# " + localTime + " " + program +
        (baud > 0 ? " " + Summary(unknown ? "family not known yet" : FamilyText())
                  : std::string(", no port open"));
    // One line whatever the receiver said of itself.
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line + "\r\n";
}

std::optional<std::string> ParseLogHeaderLine(std::string_view line) {
    // "# YYYY-MM-DD HH:MM:SS " and at least one more character.
    static constexpr std::string_view kPattern = "# 0000-00-00 00:00:00 ";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // Equal length is refused too: something must follow the time. It also keeps line[i] below in
    // range.
    if (line.size() <= kPattern.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const char want = kPattern[i];
        const char got = line[i];
        // A 0 in the pattern stands for any digit, other characters for themselves. Ranges are not
        // checked, so month 99 passes.
        if (want == '0' ? (got < '0' || got > '9') : got != want) {
            return std::nullopt;
        }
    }
    return std::string(line.substr(2));
}

std::vector<std::string> LogHeaderNames(std::string_view text) {
    // "2026-12-25 10:55:08 Quenvar 0.1.0 COM2 /dev/ttyUSB0 9600 baud, ..."
    const std::size_t speed = text.find(" baud, ");
    if (speed == std::string_view::npos) {
        return {};
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::string_view head = text.substr(0, speed);
    while (i < head.size()) {
        // At the last word find gives npos, which min turns into the end of head; i then passes it
        // and the loop stops.
        const std::size_t end = std::min(head.find(' ', i), head.size());
        if (end > i) {
            words.emplace_back(head.substr(i, end - i));
        }
        i = end + 1;
    }
    // Date, time, the program's name and version before; the speed after.
    if (words.size() < 6) {
        return {};
    }
    return std::vector<std::string>(words.begin() + 4, words.end() - 1);
}

std::optional<ReceiverDescription> LogHeaderReceiver(std::string_view text) {
    const std::vector<std::string> names = LogHeaderNames(text);
    const std::size_t speed = text.find(" baud, ");
    constexpr std::size_t kProgramAt = 20;  // after "2026-12-25 10:55:08 "
    // Starting at the space before the program keeps the date and time out of the search. What
    // lies between there and the first name is the program with its version.
    const std::size_t first = names.empty() ? std::string_view::npos
                                            : text.find(" " + names.front() + " ", kProgramAt - 1);
    // The space before the digits: the search starts just left of the one that opens " baud, ".
    const std::size_t baudAt = text.rfind(' ', speed - 1);
    if (speed == std::string_view::npos || first == std::string_view::npos || first > speed ||
        baudAt == std::string_view::npos) {
        return std::nullopt;
    }
    ReceiverDescription r;
    r.program = std::string(text.substr(kProgramAt, first - kProgramAt));
    // With two names the COM name comes first, as Summary writes it; a single one is told apart by
    // its "COM" start.
    if (names.size() >= 2) {
        r.comName = names.front();
        r.devicePath = names.back();
    } else {
        (names.front().rfind("COM", 0) == 0 ? r.comName : r.devicePath) = names.front();
    }
    for (const char c : text.substr(baudAt + 1, speed - baudAt - 1)) {
        // The limit is tested before the next digit is added, so the value stays at or below
        // 100000009 and fits an int.
        if (c < '0' || c > '9' || r.baud > 10000000) {
            return std::nullopt;
        }
        r.baud = r.baud * 10 + (c - '0');
    }
    // Seven is the length of " baud, ".
    std::string_view rest = text.substr(speed + 7);
    std::size_t used = 0;
    if (rest.rfind("family not known yet", 0) == 0) {
        // The length of that phrase. The family and source keep their defaults, SiRF and assumed,
        // and the loop below skips every family.
        used = 20;
    }
    for (const ReceiverFamily family :
         {ReceiverFamily::Sirf, ReceiverFamily::MediaTek, ReceiverFamily::Ublox}) {
        const std::string_view name = FamilyName(family);
        if (used > 0 || rest.substr(0, name.size()) != name) {
            continue;
        }
        const std::string_view after = rest.substr(name.size());
        for (const FamilySource source :
             {FamilySource::Chosen, FamilySource::Detected, FamilySource::Assumed}) {
            // Each source is tried by letting FamilyText write it. "MediaTek (detected)" gives
            // used = 8 + 11 = 19.
            ReceiverDescription probe;
            probe.family = family;
            probe.source = source;
            const std::string said = probe.FamilyText().substr(name.size());
            if (after.substr(0, said.size()) == said) {
                r.family = family;
                r.source = source;
                used = name.size() + said.size();
            }
        }
    }
    // Either no family matched, or the match ends inside a longer word.
    if (used == 0 || (used < rest.size() && rest[used] != ' ')) {
        return std::nullopt;
    }
    if (used + 1 < rest.size()) {
        // Versions come back as one entry, still joined by "; ", so the list may differ from the
        // one logged.
        r.versions = {std::string(rest.substr(used + 1))};
    }
    return r;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so the name is terminated even if cut short.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}
