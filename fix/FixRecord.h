#pragma once

#include <optional>
#include <string>
#include <vector>

// The fix of one navigation epoch, whatever protocol brought it: the NMEA
// sentences of one epoch (CFixStream joins them) or a binary navigation
// message. A value the receiver did not give stays unset.
struct FixRecord {
    enum class Mode {
        Unknown,  // nothing in the epoch says
        NoFix,
        Fix2D,
        Fix3D,
    };
    enum class Source { Nmea, Ubx };

    Source source = Source::Nmea;
    // The messages the epoch was made of, in the order they came, each once:
    // "GPGGA", "GNRMC", ... (a binary protocol's names, such as "NAV-PVT").
    std::vector<std::string> messages;

    // UTC: the date (year 0 when unknown) and the time of day.
    int year = 0;
    int month = 0;
    int day = 0;
    std::optional<double> utcSeconds;  // since midnight

    Mode mode = Mode::Unknown;
    int quality = -1;        // GGA's fix quality, 0 to 8; -1 unknown
    char modeIndicator = 0;  // RMC's (or VTG's) 'A', 'D', 'E', 'N', ...; 0 unknown

    std::optional<double> latitude;   // degrees, negative south
    std::optional<double> longitude;  // degrees, negative west
    std::optional<double> altitudeMsl;      // metres above mean sea level (the geoid)
    std::optional<double> altitudeEllipsoid;  // metres above the WGS-84 ellipsoid
    std::optional<double> geoidSeparation;  // ellipsoid above geoid, metres

    std::optional<double> speed;   // over ground, m/s
    std::optional<double> course;  // over ground, degrees from true north
    std::optional<double> climb;   // m/s, upwards

    int used = -1;  // satellites used; -1 unknown
    std::optional<double> hdop;
    std::optional<double> vdop;
    std::optional<double> pdop;

    // The receiver's estimates of its errors (1 sigma, metres): GST's, or a
    // binary message's horizontal and vertical accuracy.
    std::optional<double> sigmaLatitude;
    std::optional<double> sigmaLongitude;
    std::optional<double> sigmaAltitude;
    std::optional<double> rangeRms;  // GST: RMS of the range residuals
    std::optional<double> horizontalAccuracy;
    std::optional<double> verticalAccuracy;

    bool IsFix() const { return mode == Mode::Fix2D || mode == Mode::Fix3D; }
    bool HasPosition() const { return latitude.has_value() && longitude.has_value(); }

    bool operator==(const FixRecord&) const = default;
};
