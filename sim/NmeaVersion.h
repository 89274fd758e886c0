#pragma once

// The NMEA 0183 version the simulated receiver writes. 2.3 and 4.0 write the
// same fields; 4.10 adds the GSA system ID, the GSV signal ID and the RMC
// navigational status, and numbers Galileo and BeiDou satellites within their
// own systems; 4.11 writes what 4.10 does for the systems simulated.
enum class NmeaVersion {
    V2_3,
    V4_0,
    V4_10,
    V4_11,
};

inline bool HasSignalIds(NmeaVersion v) {
    return v == NmeaVersion::V4_10 || v == NmeaVersion::V4_11;
}
