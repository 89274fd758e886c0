#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compare/Cn0Comparison.h"
#include "compare/CompareVerdict.h"
#include "compare/FixComparison.h"

// What a comparison run found, receiver by receiver against the reference,
// and its forms as CSV and JSON.
//
// CSV: one line per item, its kind first; the columns an item has no value
// for are empty:
//   kind (satellite, constellation, overall, position), port, reference,
//   system, prn, band, elevation, reference_cn0, device_cn0, delta_db,
//   median_db, count, mark (device only, reference only), distance_m,
//   max_distance_m, altitude_m, result (PASS, FAIL; on the overall line when
//   limits were given), reason, satellites (on the constellation and overall
//   lines: the satellites compared; count is their signals)
// JSON: {"reference":{"port","path"},"duration_s","mask_deg","limits":{...},
//   "receivers":[{"port","path","moments","satellites":[...],
//   "constellations":[...],"overall":{...},"position":{...},
//   "clock_offset_s" (null where the time stamps met),
//   "verdict":{"pass","text"} or null}]}
struct CompareReport {
    struct Receiver {
        std::string port;  // "COM3"
        std::string path;
        int moments = 0;
        Cn0Comparison cn0;
        FixDistanceStats fixes;
        std::optional<CompareVerdict> verdict;
        // Its clock minus the reference's, seconds, where their time stamps
        // never met and its epochs were compared as they arrived; NaN: none.
        double clockOffset = kNoValue;
    };

    std::string reference;  // "COM1"
    std::string referencePath;
    double durationSeconds = 0.0;
    CompareLimits limits;
    std::vector<Receiver> receivers;
};

std::string CompareCsv(const CompareReport& report);
std::string CompareJson(const CompareReport& report);
// "device only", "reference only" or "".
const char* Cn0Mark(const Cn0Row& row);

// "COM8's time stamps never match COM5's: its UTC is 29 min behind;
// compared as they arrive".
std::string ClockOffsetNote(const std::string& device, const std::string& reference,
                            double offset);

// "COM2's fixes are 16,335 km from COM1's: are both on one antenna?" where
// the median distance is beyond what two receivers on one antenna can be
// apart (FixText::kFarReferenceMetres); empty otherwise.
std::string FarFixesNote(const std::string& device, const std::string& reference,
                         double medianMetres);
