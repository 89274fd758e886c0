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
//   "verdict":{"pass","text"} or null}]}
struct CompareReport {
    struct Receiver {
        std::string port;  // "COM3"
        std::string path;
        int moments = 0;
        Cn0Comparison cn0;
        FixDistanceStats fixes;
        std::optional<CompareVerdict> verdict;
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
