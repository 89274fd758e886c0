/*
 * Reads a TTFF CSV back into runs. ReadRecord splits off one record at a time; ReadRows looks
 * fields up by header name and groups the rows by port. The public functions return either all
 * groups or the runs of one receiver, and both rest on ReadRows, so they accept and refuse the
 * same files. Failure is reported as false with a text in error.
 */
#include "report/TtffCsvReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

namespace {

// The fields of one record from pos on; false for an unclosed quote.
bool ReadRecord(const std::string& text, std::size_t& pos, std::vector<std::string>& fields) {
    // Begins with one empty field, so a blank line comes back as a single empty field, which
    // ReadRows uses to recognise it.
    fields.assign(1, std::string());
    bool quoted = false;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (quoted) {
            // Two quotes inside a quoted field stand for one. Commas and line breaks also land in
            // the field here, because the quoted case is tested first.
            if (c == '"' && pos < text.size() && text[pos] == '"') {
                fields.back() += '"';
                ++pos;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            // Leaves pos just behind the line break, which the check for a cut last row in
            // ReadRows depends on.
            break;
        } else if (c != '\r') {
            // Carriage returns outside quotes are dropped, so both CRLF and LF files read the
            // same.
            fields.back() += c;
        }
    }
    return !quoted;
}

// from_chars takes a point as the decimal sign whatever the locale. Empty or unreadable text gives
// kNoValue.
double Number(const std::string& text) {
    double v = kNoValue;
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc()) {
        return kNoValue;
    }
    return v;
}

// Gives -1 for empty, unreadable or overflowing text; callers that want 0 instead clamp the
// result.
int Count(const std::string& text) {
    int v = -1;
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc()) {
        return -1;
    }
    return v;
}

}  // namespace

std::int64_t TtffUtcMs(const std::string& text) {
    std::tm t{};
    int ms = 0;
    // Six values are enough, so the milliseconds may be missing and then count as 0. They are read
    // as a whole number: ".250" is 250 ms.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &ms) < 6) {
        return 0;
    }
    // The tm structure counts years from 1900 and months from 0. timegm takes the time as UTC, so
    // the machine's time zone has no influence.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&t)) * 1000 + ms;
}

namespace {

RunResult Result(const std::string& text) {
    for (const RunResult r : {RunResult::Fixed, RunResult::Timeout, RunResult::Failed, RunResult::Stopped}) {
        if (text == RunResultName(r)) {
            return r;
        }
    }
    // A result that matches no known name, an empty one included, counts as failed.
    return RunResult::Failed;
}

}  // namespace

// Words two cases: a requested port that isn't in the file, or no request where a choice is
// needed.
std::string OneReceiverError(const std::vector<std::string>& ports, const std::string& only) {
    std::string list;
    std::string choices;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const std::string name = ports[i].empty() ? "(no name)" : ports[i];
        list += (i > 0 ? ", " : "") + name;
        // For ports A, B and C this builds "--port A, --port B or --port C".
        choices += (i == 0 ? "" : i + 1 == ports.size() ? " or " : ", ") + ("--port " + name);
    }
    if (!only.empty()) {
        return "holds no runs of " + only + " (its receivers: " + list + ")";
    }
    return "holds the runs of " + std::to_string(ports.size()) + " receivers (" + list +
           "); name one with " + choices + ", or give --all-receivers for a section each";
}

// Works without a choice of receiver, so it succeeds only for a file with one receiver or with no
// rows.
bool ReadTtffCsv(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                 std::string& error) {
    std::vector<std::string> ports;
    return ReadTtffCsv(text, runs, port, error, {}, ports);
}

namespace {

// Every row of the file, grouped by its "port" column in the order of each
// receiver's first row; false for a malformed file.
bool ReadRows(const std::string& text, std::vector<ReceiverRuns>& receivers, std::string& error) {
    receivers.clear();
    std::size_t pos = 0;
    std::vector<std::string> header;
    if (!ReadRecord(text, pos, header)) {
        error = "the header has an unclosed quote";
        return false;
    }
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < header.size(); ++i) {
        // Maps names to positions, so the columns may stand in any order; if a name occurs twice,
        // the last one counts.
        column[header[i]] = i;
    }
    if (!column.count("run") || !column.count("result")) {
        error = "no TTFF CSV header (run, result, ...) in its first line";
        return false;
    }
    // Counts records, the header being 1 and blank ones included. A quoted field with a line break
    // inside makes this number smaller than an editor's.
    int line = 1;
    std::vector<std::string> f;
    while (pos < text.size()) {
        ++line;
        if (!ReadRecord(text, pos, f)) {
            error = "line " + std::to_string(line) + " has an unclosed quote";
            return false;
        }
        if (f.size() == 1 && f[0].empty()) {
            continue;
        }
        // The program ends every row with its line end and gives it every
        // column of the header: a row short of either was cut (a copy that
        // stopped, a full disk), and its last field may be a cut value.
        if (f.size() < header.size()) {
            error = "line " + std::to_string(line) + " has " + std::to_string(f.size()) +
                    " of the header's " + std::to_string(header.size()) +
                    " fields (a cut or damaged row)";
            return false;
        }
        // pos has moved past at least one character here, so the index is valid.
        if (text[pos - 1] != '\n') {
            error = "line " + std::to_string(line) + " is cut: the file ends within it";
            return false;
        }
        // A column the header lacks reads as empty text, so columns other than run and result may
        // be missing.
        auto get = [&](const char* name) -> std::string {
            const auto it = column.find(name);
            return it != column.end() && it->second < f.size() ? f[it->second] : std::string();
        };
        TtffRun run;
        run.number = Count(get("run"));
        run.startUnixMs = TtffUtcMs(get("start"));
        ParseResetKind(get("reset"), run.reset);
        run.result = Result(get("result"));
        run.ttffSeconds = Number(get("ttff_s"));
        run.receiverSeconds = Number(get("receiver_ttff_s"));
        // An unknown count becomes 0 here, while used and in_view keep -1 to mean unknown.
        run.rmcCount = std::max(0, Count(get("rmc_count")));
        run.used = Count(get("used"));
        run.inView = Count(get("in_view"));
        run.hdop = Number(get("hdop"));
        run.latitude = Number(get("latitude"));
        run.longitude = Number(get("longitude"));
        run.reason = get("reason");
        run.receiver.program = get("program");
        run.receiver.host = get("host");
        run.receiver.comName = get("com_name");
        run.receiver.devicePath = get("device");
        run.receiver.byId = get("by_id");
        for (const ReceiverFamily family :
             {ReceiverFamily::Sirf, ReceiverFamily::MediaTek, ReceiverFamily::Ublox}) {
            if (get("family") == FamilyName(family)) {
                run.receiver.family = family;
            }
        }
        const std::string source = get("family_source");
        // Any other text, an empty one included, counts as assumed.
        run.receiver.source = source == "chosen"     ? FamilySource::Chosen
                              : source == "detected" ? FamilySource::Detected
                                                     : FamilySource::Assumed;
        const std::string versions = get("versions");
        if (!versions.empty()) {
            // The whole column becomes one entry; it isn't split again.
            run.receiver.versions = {versions};
        }
        run.receiver.baud = std::max(0, Count(get("baud")));
        run.command = get("command");
        const std::string name = get("port");
        auto it = std::find_if(receivers.begin(), receivers.end(),
                               [&](const ReceiverRuns& r) { return r.port == name; });
        if (it == receivers.end()) {
            // insert may move the groups in memory, so the iterator it returns replaces the old
            // one.
            it = receivers.insert(receivers.end(), ReceiverRuns{name, {}, {}});
        }
        // The reference's own rows leave the column empty.
        const std::string reference = get("reference");
        // The first row with a reference decides for the receiver; a row that names its own port
        // is not taken as having one.
        if (it->reference.empty() && reference != name) {
            it->reference = reference;
        }
        it->runs.push_back(std::move(run));
    }
    return true;
}

}  // namespace

bool ReadTtffCsvReceivers(const std::string& text, std::vector<ReceiverRuns>& receivers,
                          std::string& error) {
    return ReadRows(text, receivers, error);
}

bool ReadTtffCsv(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                 std::string& error, const std::string& only, std::vector<std::string>& ports) {
    // The outputs are cleared first and ports is filled before the choice, so the caller has the
    // list of receivers even when the choice fails.
    ports.clear();
    runs.clear();
    std::vector<ReceiverRuns> receivers;
    if (!ReadRows(text, receivers, error)) {
        return false;
    }
    for (const ReceiverRuns& r : receivers) {
        ports.push_back(r.port);
    }
    const auto chosen = std::find_if(receivers.begin(), receivers.end(), [&](const ReceiverRuns& r) {
        // Without a requested port the sole group matches; with several none does, which leads to
        // the error below.
        return only.empty() ? receivers.size() == 1 : r.port == only;
    });
    if (chosen == receivers.end()) {
        if (!receivers.empty() || !only.empty()) {
            error = OneReceiverError(ports, only);
            return false;
        }
        return true;  // a header and no rows
    }
    port = chosen->port;
    runs = chosen->runs;
    return true;
}
