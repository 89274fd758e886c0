/*
 * Turns a finished CompareReport into CSV or JSON text and words the short notes that go with a
 * comparison. CompareCsv fills a CsvLine per item, whose Text quotes and joins the fields;
 * CompareJson walks the same data and appends it piece by piece through Key, Stats and the JSON
 * helpers. Both take their marks from Cn0Mark, so the two forms agree on the wording. An absent
 * figure stays NaN, a negative elevation or an empty optional until it is written out.
 */
#include "compare/CompareReport.h"

#include <cmath>

#include "compare/ClockOffset.h"
#include "fix/FixText.h"
#include "json/JsonText.h"
#include "nmea/GnssNumbering.h"

namespace {

// NaN and infinity become an empty field rather than a word in a numeric column; a figure that is
// really zero is still printed.
std::string Number(double v, int decimals) {
    return std::isfinite(v) ? JsonNumber(v, decimals) : std::string();
}

std::string Quoted(const std::string& text) {
    // Only a comma, a quote or a line break forces quoting. Inside the quotes each quote is
    // doubled, so a"b is written as "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// The order has to match the heading line in CompareCsv: kKind is 0 and stands under kind,
// kSatellites is 18 and stands under satellites. kColumns comes last because it is the count, 19,
// that sizes CsvLine; a new column goes before it and at the same place in the heading.
enum Column {
    kKind, kPort, kReference, kSystem, kPrn, kBand, kElevation, kReferenceCn0, kDeviceCn0,
    kDelta, kMedian, kCount, kMark, kDistance, kMaxDistance, kAltitude, kResult, kReason,
    kSatellites, kColumns
};

// One CSV line from its fields.
struct CsvLine {
    std::string f[kColumns];
    std::string Text() const {
        std::string out;
        for (int i = 0; i < kColumns; ++i) {
            // Unset fields are empty strings but still get their comma, so each line has 18
            // separators and stays aligned with the heading.
            out += (i == 0 ? "" : ",") + Quoted(f[i]);
        }
        return out + "\n";
    }
};

// The name goes out without escaping, so it has to be a plain literal with no quotes or
// backslashes. The comma before a member is the caller's job.
void Key(std::string& out, const char* name) {
    out += '"';
    out += name;
    out += "\":";
}

// Writes the members without enclosing braces, because a constellation puts its system member
// ahead of them while the overall object holds nothing else.
void Stats(std::string& out, const Cn0Stats& s) {
    Key(out, "count");
    AppendJsonNumber(out, s.count);
    out += ',';
    Key(out, "satellites");
    AppendJsonNumber(out, s.satellites);
    out += ',';
    Key(out, "mean_db");
    AppendJsonNumber(out, s.mean, 2);
    out += ',';
    Key(out, "median_db");
    AppendJsonNumber(out, s.median, 2);
    out += ',';
    Key(out, "device_only");
    AppendJsonNumber(out, s.deviceOnly);
    out += ',';
    Key(out, "reference_only");
    AppendJsonNumber(out, s.referenceOnly);
}

}  // namespace

std::string ClockOffsetNote(const std::string& device, const std::string& reference,
                            double offset) {
    return device + "'s time stamps never match " + reference + "'s: its UTC is " +
           ClockOffsetText(offset) + "; compared as they arrive";
}

std::string FarFixesNote(const std::string& device, const std::string& reference,
                         double medianMetres) {
    // Negated so that NaN, the median when no fix was compared, also gives the empty note; a plain
    // <= test would let NaN through.
    if (!(medianMetres > FixText::kFarReferenceMetres)) {
        return {};
    }
    return device + "'s fixes are " + FixText::Kilometres(medianMetres) + " from " + reference +
           "'s: are both on one antenna?";
}

const char* Cn0Mark(const Cn0Row& row) {
    // Should both flags be set, device only wins. The result is a string literal, so it is never
    // null and outlives the row.
    return row.deviceOnly ? "device only" : row.referenceOnly ? "reference only" : "";
}

std::string CompareCsv(const CompareReport& report) {
    std::string out =
        "kind,port,reference,system,prn,band,elevation,reference_cn0,device_cn0,delta_db,"
        "median_db,count,mark,distance_m,max_distance_m,altitude_m,result,reason,satellites\n";
    for (const CompareReport::Receiver& r : report.receivers) {
        auto line = [&](const char* kind) {
            CsvLine l;
            l.f[kKind] = kind;
            l.f[kPort] = r.port;
            l.f[kReference] = report.reference;
            return l;
        };
        for (const Cn0Row& row : r.cn0.rows) {
            CsvLine l = line("satellite");
            l.f[kSystem] = std::string(GnssSystemName(row.system));
            l.f[kPrn] = std::to_string(row.prn);
            l.f[kBand] = row.band;
            // Zero is a real elevation and is printed; only a negative value, such as the -1 for
            // unknown, leaves the field empty.
            l.f[kElevation] = row.elevation < 0 ? "" : std::to_string(row.elevation);
            l.f[kReferenceCn0] = Number(row.reference, 1);
            l.f[kDeviceCn0] = Number(row.device, 1);
            l.f[kDelta] = Number(row.delta, 2);
            l.f[kMark] = Cn0Mark(row);
            out += l.Text();
        }
        auto stats = [](CsvLine& l, const Cn0Stats& s) {
            // On statistics lines the delta_db column carries the mean of the deltas, not one
            // signal's delta, so a reader has to look at the kind first.
            l.f[kDelta] = Number(s.mean, 2);
            l.f[kMedian] = Number(s.median, 2);
            l.f[kCount] = std::to_string(s.count);
            l.f[kSatellites] = std::to_string(s.satellites);
        };
        for (const Cn0SystemStats& s : r.cn0.systems) {
            CsvLine l = line("constellation");
            l.f[kSystem] = std::string(GnssSystemName(s.system));
            stats(l, s.stats);
            out += l.Text();
        }
        CsvLine overall = line("overall");
        stats(overall, r.cn0.overall);
        // Without a verdict, result and reason stay empty, which is not the same as a PASS.
        if (r.verdict) {
            overall.f[kResult] = r.verdict->pass ? "PASS" : "FAIL";
            overall.f[kReason] = r.verdict->text;
        }
        out += overall.Text();
        CsvLine position = line("position");
        // The count here is of moments compared, whereas on the lines above it is of signals.
        // distance_m is the median; the mean distance appears only in the JSON.
        position.f[kCount] = std::to_string(r.fixes.count);
        position.f[kDistance] = Number(r.fixes.median, 2);
        position.f[kMaxDistance] = Number(r.fixes.maximum, 2);
        position.f[kAltitude] = Number(r.fixes.meanAltitude, 2);
        out += position.Text();
    }
    return out;
}

std::string CompareJson(const CompareReport& report) {
    // The text is put together by hand: a comma is written before each further key, and array
    // elements after the first open with ",{". An added or removed member must keep that pattern,
    // or the result no longer parses.
    std::string out = "{";
    Key(out, "reference");
    out += '{';
    Key(out, "port");
    AppendJsonString(out, report.reference);
    out += ',';
    Key(out, "path");
    AppendJsonString(out, report.referencePath);
    out += "},";
    Key(out, "duration_s");
    AppendJsonNumber(out, report.durationSeconds, 3);
    out += ',';
    Key(out, "mask_deg");
    AppendJsonNumber(out, kCompareElevationMask);
    out += ',';
    Key(out, "limits");
    out += '{';
    Key(out, "max_cn0_delta_db");
    // An unset limit is passed on as NaN, the same no-value marker that the figures use.
    AppendJsonNumber(out, report.limits.maxCn0Delta.value_or(kNoValue));
    out += ',';
    Key(out, "min_satellites");
    // An int has no NaN to stand for an unset limit, so null is written explicitly.
    if (report.limits.minSatellites) {
        AppendJsonNumber(out, *report.limits.minSatellites);
    } else {
        out += "null";
    }
    out += ',';
    Key(out, "max_distance_m");
    AppendJsonNumber(out, report.limits.maxDistance.value_or(kNoValue));
    out += "},";
    Key(out, "receivers");
    out += '[';
    for (std::size_t i = 0; i < report.receivers.size(); ++i) {
        const CompareReport::Receiver& r = report.receivers[i];
        out += i == 0 ? "{" : ",{";
        Key(out, "port");
        AppendJsonString(out, r.port);
        out += ',';
        Key(out, "path");
        AppendJsonString(out, r.path);
        out += ',';
        Key(out, "moments");
        AppendJsonNumber(out, r.moments);
        out += ',';
        Key(out, "satellites");
        out += '[';
        for (std::size_t k = 0; k < r.cn0.rows.size(); ++k) {
            const Cn0Row& row = r.cn0.rows[k];
            out += k == 0 ? "{" : ",{";
            Key(out, "system");
            AppendJsonString(out, GnssSystemName(row.system));
            out += ',';
            Key(out, "prn");
            AppendJsonNumber(out, row.prn);
            out += ',';
            Key(out, "band");
            AppendJsonString(out, row.band);
            out += ',';
            Key(out, "elevation");
            if (row.elevation < 0) {
                out += "null";
            } else {
                AppendJsonNumber(out, row.elevation);
            }
            out += ',';
            Key(out, "reference_cn0");
            AppendJsonNumber(out, row.reference, 1);
            out += ',';
            Key(out, "device_cn0");
            AppendJsonNumber(out, row.device, 1);
            out += ',';
            Key(out, "delta_db");
            AppendJsonNumber(out, row.delta, 2);
            out += ',';
            Key(out, "compared");
            out += row.compared ? "true" : "false";
            out += ',';
            Key(out, "mark");
            AppendJsonString(out, Cn0Mark(row));
            out += '}';
        }
        out += "],";
        Key(out, "constellations");
        out += '[';
        for (std::size_t k = 0; k < r.cn0.systems.size(); ++k) {
            out += k == 0 ? "{" : ",{";
            Key(out, "system");
            AppendJsonString(out, GnssSystemName(r.cn0.systems[k].system));
            out += ',';
            Stats(out, r.cn0.systems[k].stats);
            out += '}';
        }
        out += "],";
        Key(out, "overall");
        out += '{';
        Stats(out, r.cn0.overall);
        out += "},";
        Key(out, "position");
        out += '{';
        Key(out, "count");
        AppendJsonNumber(out, r.fixes.count);
        out += ',';
        Key(out, "median_m");
        AppendJsonNumber(out, r.fixes.median, 2);
        out += ',';
        Key(out, "mean_m");
        AppendJsonNumber(out, r.fixes.mean, 2);
        out += ',';
        Key(out, "max_m");
        AppendJsonNumber(out, r.fixes.maximum, 2);
        out += ',';
        Key(out, "mean_altitude_m");
        AppendJsonNumber(out, r.fixes.meanAltitude, 2);
        out += "},";
        Key(out, "clock_offset_s");
        AppendJsonNumber(out, r.clockOffset, 3);
        out += ',';
        Key(out, "verdict");
        if (r.verdict) {
            out += '{';
            Key(out, "pass");
            out += r.verdict->pass ? "true" : "false";
            out += ',';
            Key(out, "text");
            AppendJsonString(out, r.verdict->text);
            out += '}';
        } else {
            out += "null";
        }
        out += '}';
    }
    out += "]}\n";
    return out;
}
