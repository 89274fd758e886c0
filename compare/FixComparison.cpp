/*
 * Measures how far a device's fix lies from the reference's at one moment, and condenses many such
 * deltas into distance and altitude figures. CompareFix marks the usable deltas as compared, and
 * SummariseFixes counts only those.
 */
#include "compare/FixComparison.h"

#include <algorithm>
#include <cmath>

#include "ttff/TtffStatistics.h"

FixDelta CompareFix(const FixRecord& reference, const FixRecord& device) {
    FixDelta d;
    // Set before the early return, so a delta that could not be compared still tells the device's
    // mode and satellites used.
    d.mode = device.mode;
    d.used = device.used;
    if (!reference.IsFix() || !device.IsFix() || !reference.HasPosition() ||
        !device.HasPosition()) {
        return d;
    }
    d.horizontal = DistanceMetres(*reference.latitude, *reference.longitude, *device.latitude,
                                  *device.longitude);
    d.compared = !std::isnan(d.horizontal);
    if (reference.altitudeMsl && device.altitudeMsl) {
        d.altitude = *device.altitudeMsl - *reference.altitudeMsl;
    }
    return d;
}

FixDistanceStats SummariseFixes(const std::vector<FixDelta>& deltas) {
    FixDistanceStats s;
    std::vector<double> distances;
    double altitudes = 0.0;
    int nAltitudes = 0;
    for (const FixDelta& d : deltas) {
        if (!d.compared) {
            continue;
        }
        distances.push_back(d.horizontal);
        if (!std::isnan(d.altitude)) {
            altitudes += d.altitude;
            ++nAltitudes;
        }
    }
    s.count = static_cast<int>(distances.size());
    if (distances.empty()) {
        return s;
    }
    double sum = 0.0;
    for (double v : distances) {
        sum += v;
    }
    std::sort(distances.begin(), distances.end());
    s.mean = sum / static_cast<double>(distances.size());
    s.median = Percentile(distances, 50.0);
    s.maximum = distances.back();
    // Divided by its own count, since a compared fix may lack an altitude: differences of 1 and 2
    // m among three fixes give 1.5, not 1.
    s.meanAltitude = nAltitudes > 0 ? altitudes / nAltitudes : kNoValue;
    return s;
}
