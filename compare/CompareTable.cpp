/*
 * Merges the comparisons of several receivers into one row per signal. A map keyed by
 * constellation, number and band gathers the rows and also gives the output that order; each
 * receiver fills only its own index.
 */
#include "compare/CompareTable.h"

#include <cmath>
#include <map>
#include <tuple>

#include "compare/CompareReport.h"

std::vector<CompareTableRow> MakeCompareTable(const std::vector<std::vector<Cn0Row>>& devices) {
    using Key = std::tuple<GnssSystem, std::uint16_t, std::string>;
    const std::size_t n = devices.size();
    std::map<Key, CompareTableRow> rows;
    for (std::size_t k = 0; k < n; ++k) {
        for (const Cn0Row& r : devices[k]) {
            CompareTableRow& row = rows[{r.system, r.prn, r.band}];
            // An empty vector marks a row the map has just made. Each receiver gets a slot now, so
            // with three receivers a signal only the second reported keeps NaN at 0 and 2.
            if (row.device.empty()) {
                row.system = r.system;
                row.prn = r.prn;
                row.band = r.band;
                row.device.assign(n, kNoValue);
                row.delta.assign(n, kNoValue);
                row.mark.assign(n, "");
            }
            if (row.elevation < 0) {
                row.elevation = r.elevation;
            }
            // The first receiver whose row has a reference figure supplies it for the whole
            // signal.
            if (std::isnan(row.reference)) {
                row.reference = r.reference;
            }
            row.device[k] = r.device;
            row.delta[k] = r.delta;
            row.mark[k] = Cn0Mark(r);
        }
    }
    std::vector<CompareTableRow> out;
    out.reserve(rows.size());
    for (auto& [key, row] : rows) {
        out.push_back(std::move(row));
    }
    return out;
}
