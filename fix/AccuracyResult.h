#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "fix/FixRecord.h"

// A point the accuracy is measured against: a surveyed antenna position, in
// degrees, and its altitude above mean sea level (metres), as the receiver
// reports altitude; without one the vertical error is taken against the mean.
struct AccuracyReference {
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> altitude;

    bool operator==(const AccuracyReference&) const = default;
};

// One fix about the centre, in metres of the local east-north-up frame there.
struct AccuracyPoint {
    double east = 0.0;
    double north = 0.0;
    double horizontal = 0.0;        // hypot(east, north)
    std::optional<double> vertical;  // altitude minus the centre's (3D fixes)
    std::optional<double> seconds;   // receiver time since the window's first fix
    FixRecord::Mode mode = FixRecord::Mode::Unknown;

    bool operator==(const AccuracyPoint&) const = default;
};

// The accuracy over a window of fixes. Every figure is unset while no fix
// gives it.
struct AccuracySummary {
    // The epochs of the window, by mode, and by GGA's fix quality (0 to 8).
    std::size_t epochs = 0;
    std::size_t noFix = 0;
    std::size_t fix2d = 0;
    std::size_t fix3d = 0;
    std::size_t modeUnknown = 0;
    std::array<std::size_t, 9> byQuality{};
    // The fixes with a position that the figures are over, and of them those
    // with an altitude (3D); and every how many of them a point is held.
    std::size_t positions = 0;
    std::size_t altitudes = 0;
    std::size_t stride = 1;

    // The centre: the reference point, or the mean of the positions (and of
    // the altitudes).
    bool againstReference = false;
    std::optional<double> centreLatitude;
    std::optional<double> centreLongitude;
    std::optional<double> centreAltitude;
    // How far the reference point is from the fixes' mean along the ground,
    // metres (against a reference only): far beyond any receiver's error
    // where the point was mistyped.
    std::optional<double> referenceDistance;

    // Horizontal error, metres: CEP50 and CEP95 are the 50th and 95th
    // percentile of the distances from the centre, 2DRMS twice their root
    // mean square; the mean and the largest distance besides.
    std::optional<double> cep50;
    std::optional<double> cep95;
    std::optional<double> drms2;
    std::optional<double> meanHorizontal;
    std::optional<double> maxHorizontal;
    // Vertical error (altitude minus the centre's), metres: its mean, its
    // standard deviation (of the sample, divided by n - 1) and the 95th
    // percentile of its size.
    std::optional<double> verticalMean;
    std::optional<double> verticalStdDev;
    std::optional<double> vertical95;

    bool operator==(const AccuracySummary&) const = default;
};

struct AccuracyResult {
    AccuracySummary summary;
    std::vector<AccuracyPoint> points;  // those held, in the order they came
};
