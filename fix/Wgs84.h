#pragma once

// The WGS-84 ellipsoid: geodetic positions (degrees, metres above the
// ellipsoid) to Earth-centred, Earth-fixed coordinates (metres) and back, and
// the local east-north-up frame of a point.
struct Ecef {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Enu {
    double east = 0.0;
    double north = 0.0;
    double up = 0.0;
};

Ecef GeodeticToEcef(double latitude, double longitude, double height);
// Exact to well below a millimetre anywhere near the Earth's surface.
void EcefToGeodetic(const Ecef& p, double& latitude, double& longitude, double& height);

// The vector d (ECEF, metres) in the east-north-up frame at latitude,
// longitude (degrees).
Enu EcefToEnu(const Ecef& d, double latitude, double longitude);
Ecef EnuToEcef(const Enu& v, double latitude, double longitude);
