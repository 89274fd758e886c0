/*
 * Writes a ReportData as an HTML page by appending pieces of text. Both public report functions
 * start with Head, which leaves a table open for their rows, and then call Ttff, Position and Sky
 * with a heading level: 2 on a single receiver's page, 3 inside a receiver's section. Cell, Row
 * and Heading escape what they are given, so callers hand them plain text and must not escape it
 * first. The page reads the start and duration from the data, so SetTimesOfRuns has to be called
 * before it when they are to come from the runs.
 */
#include "report/HtmlReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "fix/FixText.h"
#include "json/JsonText.h"
#include "nmea/GnssNumbering.h"
#include "ttff/CTtffCsvFile.h"
#include "ttff/TtffPairs.h"
#include "ttff/TtffStatistics.h"

namespace {

// The length of the UTF-8 sequence starting at s[i], or 0 when it is none.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The high bits of the first byte give the length: 0xC3 starts two bytes, 0xE2 three. A
    // continuation byte such as 0x80 cannot start a sequence and gives 0.
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // Checked before the bytes that follow are read, so a sequence cut off by the end of the text
    // is refused rather than read past it.
    if (n == 0 || i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong forms and surrogates are no UTF-8 either.
    if ((n == 2 && c < 0xC2) || (n == 3 && c == 0xE0 && b(i + 1) < 0xA0) ||
        (n == 3 && c == 0xED && b(i + 1) >= 0xA0) || (n == 4 && c == 0xF0 && b(i + 1) < 0x90) ||
        (n == 4 && (c > 0xF4 || (c == 0xF4 && b(i + 1) >= 0x90)))) {
        // Examples that end here: 0xC0 0xAF (a slash in two bytes), 0xED 0xA0 0x80 (the surrogate
        // U+D800) and 0xF4 0x90 0x80 0x80 (above U+10FFFF).
        return 0;
    }
    return n;
}

// Takes plain text. Text escaped beforehand would be escaped twice, "&amp;" becoming "&amp;amp;".
std::string Cell(const std::string& text) {
    return "<td>" + HtmlEscape(text) + "</td>";
}

std::string Row(const std::string& name, const std::string& value) {
    return "<tr><th>" + HtmlEscape(name) + "</th>" + Cell(value) + "</tr>\n";
}

// The title is both attribute and caption; one escape serves both because HtmlEscape also replaces
// quotes. Without images the empty div is still written.
std::string Images(const std::vector<ReportImage>& images) {
    std::string out = "<div class=\"charts\">\n";
    for (const ReportImage& image : images) {
        out += "<figure><img src=\"data:image/png;base64," + Base64(image.png) + "\" width=\"" +
               std::to_string(image.width) + "\" height=\"" + std::to_string(image.height) +
               "\" alt=\"" + HtmlEscape(image.title) + "\"/><figcaption>" +
               HtmlEscape(image.title) + "</figcaption></figure>\n";
    }
    return out + "</div>\n";
}

// Rounds to whole seconds before splitting, so the seconds can't show as 60: 3599.6 becomes 3600
// and reads "1 h 00 min 00 s". NaN, infinity and negative values give a dash.
std::string Duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return "-";
    }
    const long long s = std::llround(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// "<h2>text</h2>\n" at the level given.
std::string Heading(int level, const std::string& text) {
    const std::string tag = "h" + std::to_string(level);
    return "<" + tag + ">" + HtmlEscape(text) + "</" + tag + ">\n";
}

// The run table reads d.paired with the index of d.runs, so a reference counts only when there is
// exactly one partner entry per run. Otherwise the report is written as if there were no
// reference.
bool HasReference(const ReportData& d) {
    return !d.reference.empty() && d.paired.size() == d.runs.size();
}

// Writes the summary table, the table of runs and the charts, in that order. Without runs it
// returns early with a note, and the charts are left out too.
std::string Ttff(const ReportData& d, int level) {
    std::string out = Heading(level, "Time to first fix");
    if (d.runs.empty()) {
        return out + "<p>No TTFF runs.</p>\n";
    }
    // Runs of several resets are summed a reset at a time, a column each.
    const std::vector<ResetKind> kinds = ResetKindsOf(d.runs);
    // Entry k belongs to kinds[k]. The heading row walks the kinds and the figure rows walk the
    // summaries, so both must keep this order for the columns to line up.
    std::vector<TtffSummary> summaries;
    for (const ResetKind kind : kinds) {
        summaries.push_back(Summarise(kinds.size() < 2 ? d.runs : RunsOfReset(d.runs, kind)));
    }
    // Differs from Row in writing one value cell per summary: it calls the given function on each
    // and escapes the text that comes back.
    auto row = [&](const std::string& name, const std::function<std::string(const TtffSummary&)>& value) {
        std::string cells;
        for (const TtffSummary& s : summaries) {
            cells += Cell(value(s));
        }
        return "<tr><th>" + HtmlEscape(name) + "</th>" + cells + "</tr>\n";
    };
    out += "<table class=\"figures\">\n";
    // With a single kind of reset the table is just name and value, and needs no row of column
    // names.
    if (kinds.size() > 1) {
        std::string names;
        for (const ResetKind kind : kinds) {
            names += "<th>" + HtmlEscape(ResetKindName(kind)) + "</th>";
        }
        out += "<tr><th>Reset</th>" + names + "</tr>\n";
    }
    out += row("Runs", [](const TtffSummary& s) {
        return std::to_string(s.runs) + " (fixed " + std::to_string(s.fixed) + ", timeouts " +
               std::to_string(s.timeouts) + ", failed " + std::to_string(s.failed) + ", stopped " +
               std::to_string(s.stopped) + ")";
    });
    // Pointers to members let one loop write these figures; the order here is the order of the
    // rows.
    const std::pair<const char*, double TtffSummary::*> figures[] = {
        {"Minimum s", &TtffSummary::minimum}, {"Median s", &TtffSummary::median},
        {"Mean s", &TtffSummary::mean}, {"90th percentile s", &TtffSummary::p90},
        {"95th percentile s", &TtffSummary::p95}, {"Maximum s", &TtffSummary::maximum},
        {"Standard deviation s", &TtffSummary::stdDev},
        {"Median receiver s", &TtffSummary::medianReceiverSeconds}};
    for (const auto& [name, field] : figures) {
        // The init capture copies the structured binding into an ordinary variable, which also
        // suits compilers that refuse to capture a binding directly. A figure that isn't finite
        // comes back empty from CsvNumber and is shown as a dash.
        out += row(name, [field = field](const TtffSummary& s) { return OrDash(CsvNumber(s.*field, 3)); });
    }
    const bool paired = HasReference(d);
    // The pair figures come ready from d.pairs, not from the summaries per reset above.
    if (paired) {
        out += Row("Reference", d.reference);
        out += Row("Pairs", std::to_string(d.pairs.pairs));
        out += Row("Median difference s", OrDash(CsvNumber(d.pairs.median, 3)));
        out += Row("95th percentile difference s", OrDash(CsvNumber(d.pairs.p95, 3)));
    }
    out += "</table>\n<table class=\"runs\">\n<tr><th>run</th><th>start</th><th>reset</th>"
           "<th>result</th><th>ttff_s</th><th>receiver_ttff_s</th><th>rmc_count</th>"
           "<th>used</th><th>in_view</th><th>hdop</th><th>latitude</th><th>longitude</th>"
           "<th>reason</th>";
    // The run table has 13 columns, or 15 with a reference. The same flag decides whether the two
    // partner cells are added to each row below, so heading and rows stay equally wide.
    out += paired ? "<th>reference_ttff_s</th><th>ttff_difference_s</th></tr>\n" : "</tr>\n";
    for (std::size_t i = 0; i < d.runs.size(); ++i) {
        const TtffRun& run = d.runs[i];
        // Indexing d.paired by i relies on the size check in HasReference.
        const std::string partner =
            paired ? Cell(CsvNumber(d.paired[i].referenceSeconds, 3)) +
                         Cell(CsvNumber(d.paired[i].difference, 3))
                   : std::string();
        // Unknown values stay empty cells here, as in the CSV, where the summary table shows a
        // dash. A negative used or in_view means unknown, while 0 is a real count and is printed.
        out += "<tr>" + Cell(std::to_string(run.number)) + Cell(CTtffCsvFile::UtcText(run.startUnixMs)) +
               Cell(ResetKindName(run.reset)) + Cell(RunResultName(run.result)) +
               Cell(CsvNumber(run.ttffSeconds, 3)) + Cell(CsvNumber(run.receiverSeconds, 3)) +
               Cell(std::to_string(run.rmcCount)) +
               Cell(run.used < 0 ? "" : std::to_string(run.used)) +
               Cell(run.inView < 0 ? "" : std::to_string(run.inView)) +
               Cell(CsvNumber(run.hdop, 2)) + Cell(CsvNumber(run.latitude, 7)) +
               Cell(CsvNumber(run.longitude, 7)) + Cell(run.reason) + partner + "</tr>\n";
    }
    return out + "</table>\n" + Images(d.ttffCharts);
}

// Writes the accuracy figures, then the last fix when there is one, then the charts. The
// formatting helpers, such as Value, Latitude and Epochs, come from FixText.
std::string Position(const ReportData& d, int level) {
    using namespace FixText;
    const AccuracySummary& s = d.accuracy;
    std::string out = Heading(level, "Position") + "<table class=\"figures\">\n";
    out += Row("Epochs", Epochs(s));
    out += Row("Quality", Qualities(s));
    // The label tells which kind of centre the three rows below give; with neither a reference
    // point nor a position it is a dash.
    out += Row("Centre", s.againstReference ? "reference point" : (s.positions ? "mean" : "-"));
    out += Row("Centre latitude", Latitude(s.centreLatitude));
    out += Row("Centre longitude", Longitude(s.centreLongitude));
    out += Row("Centre altitude", Value(s.centreAltitude, 2, "m"));
    out += Row("CEP50", Value(s.cep50, 2, "m"));
    out += Row("CEP95", Value(s.cep95, 2, "m"));
    out += Row("2DRMS", Value(s.drms2, 2, "m"));
    // The mean gets an empty unit so that the unit stands once, after the maximum.
    out += Row("Mean / max horizontal", s.meanHorizontal ? Value(s.meanHorizontal, 2, "") + " / " +
                                                                Value(s.maxHorizontal, 2, "m")
                                                          : "-");
    out += Row("Vertical mean", Value(s.verticalMean, 2, "m"));
    out += Row("Vertical standard deviation", Value(s.verticalStdDev, 2, "m"));
    out += Row("Vertical 95th percentile", Value(s.vertical95, 2, "m"));
    out += "</table>\n";
    if (d.lastFix) {
        const FixRecord& f = *d.lastFix;
        // One level below the section's own heading, so h3 on a single receiver's page and h4 in a
        // report of several.
        out += Heading(level + 1, "The last fix") + "<table class=\"figures\">\n";
        out += Row("UTC", Date(f) + " " + Utc(f));
        out += Row("Latitude", Latitude(f.latitude));
        out += Row("Longitude", Longitude(f.longitude));
        out += Row("Altitude (MSL / ellipsoid)",
                   Value(f.altitudeMsl, 1, "m") + " / " + Value(f.altitudeEllipsoid, 1, "m"));
        out += Row("Speed, course", Value(f.speed, 2, "m/s") + ", " + Value(f.course, 1, "\u00B0"));
        out += Row("Fix", FixType(f));
        out += Row("Satellites used", Count(f.used));
        out += Row("HDOP / VDOP / PDOP", Dops(f));
        out += Row("GST \u03C3 lat / lon / alt", Sigmas(f));
        out += "</table>\n";
    }
    return out + Images(d.positionCharts);
}

// Satellites are listed in the order the data holds them. Without any, the table still has its
// heading row.
std::string Sky(const ReportData& d, int level) {
    std::string out = Heading(level, "The sky at the end") + Images(d.skyCharts);
    out += "<table class=\"runs\">\n<tr><th>system</th><th>number</th><th>elevation</th>"
           "<th>azimuth</th><th>SNR dB-Hz</th><th>used</th></tr>\n";
    for (const SkySatellite& s : d.sky.satellites) {
        // "41 (L1), 38 (L5)": the bands with an SNR; "-" where none has one.
        std::string snr;
        for (const BandSnr& b : s.snr) {
            // A negative SNR marks a band without one. The separator depends on what was already
            // added, so a skipped first band leaves no leading comma.
            if (b.snr >= 0) {
                snr += (snr.empty() ? "" : ", ") + std::to_string(b.snr) + " (" + b.band + ")";
            }
        }
        if (snr.empty()) {
            snr = "-";
        }
        // Negative elevation or azimuth is taken as unknown; 0 is a valid angle and is printed.
        out += "<tr>" + Cell(std::string(GnssSystemName(s.system))) + Cell(std::to_string(s.prn)) +
               Cell(s.elevation < 0 ? "-" : std::to_string(s.elevation)) +
               Cell(s.azimuth < 0 ? "-" : std::to_string(s.azimuth)) + Cell(snr) +
               Cell(s.used ? "yes" : "no") + "</tr>\n";
    }
    return out + "</table>\n";
}

}  // namespace

// Takes the first and last run by position, not by comparing times, so the runs must be in the
// order they were made.
void SetTimesOfRuns(ReportData& d) {
    if (d.runs.empty()) {
        return;
    }
    const TtffRun& first = d.runs.front();
    const TtffRun& last = d.runs.back();
    const std::time_t seconds = static_cast<std::time_t>(first.startUnixMs / 1000);
    std::tm utc{};
    // Starts out empty so that a time gmtime_r can't convert leaves d.started empty, which the
    // page shows as a dash.
    char text[64] = "";
    if (gmtime_r(&seconds, &utc) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    }
    d.started = text;
    // The last run's time to fix is added to the distance between the two starts: starts 60000 ms
    // apart and a last fix after 32.5 s give 92.5 s. A last run without a fix adds nothing.
    d.durationSeconds = static_cast<double>(last.startUnixMs - first.startUnixMs) / 1000.0 +
                        (std::isfinite(last.ttffSeconds) ? last.ttffSeconds : 0.0);
}

// The empty text for NaN or infinity is what lets callers choose between an empty cell and,
// through OrDash, a dash.
std::string CsvNumber(double value, int decimals) {
    return std::isfinite(value) ? JsonNumber(value, decimals) : std::string();
}

// Walks the text one UTF-8 sequence at a time, so a multi-byte character is copied whole and only
// single-byte characters are compared with the markup characters.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8Length(text, i);
        // An invalid byte is replaced alone and reading resumes at the next one, so a good
        // character after it survives: 0xE2 followed by "a" gives U+FFFD and "a".
        if (n == 0) {
            out += "\uFFFD";
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text.substr(i, n));
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '\'') {
            out += "&#39;";
        } else if (c >= 0x20 && c != 0x7F) {
            // Control characters match no branch and vanish, line breaks included: "a", newline,
            // "b" becomes "ab". Only the tab, handled next, leaves a space.
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += ' ';
        }
        i += n;
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Joins three bytes into 24 bits, then cuts them into four 6-bit indexes: "Man" is
        // 0x4D616E, giving 19, 22, 5, 46 and so "TWFu". Without the casts a byte from 0x80 up
        // could be negative as a char and spoil the index.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes are left over. Missing bits count as zero and "=" fills the group: "M"
    // gives "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

// Ends inside an open table of figures. The caller adds its rows and must write the closing tag
// before any section.
std::string Head(const std::string& title) {
    return "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
           "<meta charset=\"utf-8\"/>\n<title>" +
           HtmlEscape(title) +
           "</title>\n<style>\n"
           "body { font-family: sans-serif; margin: 1.5em; color: #202020; }\n"
           "table { border-collapse: collapse; margin: 0.5em 0 1em 0; }\n"
           "th, td { border: 1px solid #c0c0c0; padding: 2px 6px; text-align: left; }\n"
           "table.runs td { font-family: monospace; }\n"
           "figure { display: inline-block; margin: 0 1em 1em 0; }\n"
           "figcaption { font-size: 90%; color: #505050; }\n"
           "</style>\n</head>\n<body>\n<h1>Quenvar report</h1>\n<table class=\"figures\">\n";
}

// The port named by the runs goes before the receiver's COM name. Both may be empty, so callers
// wrap the result in OrDash.
std::string PortName(const ReportData& d) {
    return !d.port.empty() ? d.port : d.receiver.comName;
}

// The rows that say which receiver, from Port to Duration.
std::string ReceiverRows(const ReportData& d) {
    const ReceiverDescription& r = d.receiver;
    std::string out = Row("Port", OrDash(PortName(d)));
    out += Row("Device", OrDash(r.devicePath));
    out += Row("By-id name", OrDash(r.byId));
    // A description with neither a device path nor a COM name counts as not filled in, so its
    // family isn't shown.
    out += Row("Family", r.devicePath.empty() && r.comName.empty() ? "-" : r.FamilyText());
    out += Row("Versions", OrDash(r.VersionText()));
    out += Row("Speed", r.baud > 0 ? std::to_string(r.baud) + " baud" : "-");
    out += Row("Started", OrDash(d.started));
    out += Row("Duration", Duration(d.durationSeconds));
    return out;
}

}  // namespace

std::string HtmlReport(const ReportData& d) {
    std::string out = Head("Quenvar report: " + OrDash(d.receiver.Summary()));
    out += Row("Program", OrDash(d.program));
    out += Row("Written", OrDash(d.written));
    out += Row("From", OrDash(d.source));
    out += ReceiverRows(d);
    // Closes the table that Head opened.
    out += "</table>\n";
    out += Ttff(d, 2);
    out += Position(d, 2);
    out += Sky(d, 2);
    out += "</body>\n</html>\n";
    return out;
}

std::string HtmlReportOfReceivers(const std::vector<ReportData>& receivers) {
    // Stands in for the first receiver when the list is empty, so that the reference below has an
    // object to refer to; its empty texts then show as dashes.
    const ReportData none;
    const ReportData& first = receivers.empty() ? none : receivers.front();
    std::string names;
    for (const ReportData& d : receivers) {
        names += (names.empty() ? "" : ", ") + OrDash(PortName(d));
    }
    std::string out = Head("Quenvar report: " + OrDash(names));
    out += Row("Program", OrDash(first.program));
    out += Row("Written", OrDash(first.written));
    out += Row("From", OrDash(first.source));
    out += Row("Receivers", OrDash(names));
    out += "</table>\n";
    // Each receiver at a glance: its median beside its reference's and the
    // paired differences.
    out += "<h2>Receivers</h2>\n<table class=\"runs\">\n<tr><th>receiver</th><th>runs</th>"
           "<th>fixed</th><th>median s</th><th>reference</th><th>pairs</th>"
           "<th>median difference s</th><th>95th percentile difference s</th></tr>\n";
    for (const ReportData& d : receivers) {
        const bool paired = HasReference(d);
        // A receiver's runs of several resets: a line each.
        const std::vector<ResetKind> kinds = ResetKindsOf(d.runs);
        // At least one pass, so a receiver without runs still gets its line. In that case mixed is
        // false and kinds[k] isn't touched.
        for (std::size_t k = 0; k < std::max<std::size_t>(kinds.size(), 1); ++k) {
            const bool mixed = kinds.size() > 1;
            const TtffSummary s = Summarise(mixed ? RunsOfReset(d.runs, kinds[k]) : d.runs);
            const std::string name =
                OrDash(PortName(d)) + (mixed ? std::string(", ") + ResetKindName(kinds[k]) : "");
            // The pair figures belong to the receiver as a whole, so they repeat on each of its
            // lines when it has several kinds of reset.
            out += "<tr>" + Cell(name) + Cell(std::to_string(s.runs)) +
                   Cell(std::to_string(s.fixed)) + Cell(OrDash(CsvNumber(s.median, 3))) +
                   Cell(paired ? d.reference : "-") +
                   Cell(paired ? std::to_string(d.pairs.pairs) : "-") +
                   Cell(paired ? OrDash(CsvNumber(d.pairs.median, 3)) : "-") +
                   Cell(paired ? OrDash(CsvNumber(d.pairs.p95, 3)) : "-") + "</tr>\n";
        }
    }
    out += "</table>\n";
    for (const ReportData& d : receivers) {
        // The section has a table of its own, closed after the log row, before the parts at level
        // 3 follow.
        out += "<section>\n" + Heading(2, "Receiver " + OrDash(PortName(d))) +
               "<table class=\"figures\">\n" + ReceiverRows(d) +
               Row("Log", d.log.empty() ? "none given" : d.log) + "</table>\n";
        out += Ttff(d, 3);
        if (d.log.empty()) {
            out += "<p>" + HtmlEscape("No log of " + OrDash(PortName(d)) +
                                      " was given: no position and no sky.") +
                   "</p>\n";
        } else {
            out += Position(d, 3);
            out += Sky(d, 3);
        }
        out += "</section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}
