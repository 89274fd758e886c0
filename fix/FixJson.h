#pragma once

#include <string>

#include "fix/FixRecord.h"

// One fix as a JSON object on one line (no line feed):
// {"time":"12:00:00.000","date":"2024-06-01","mode":"3d","quality":1,
//  "lat":48.117300000,"lon":11.516700000,"alt":545.400,"alt_hae":593.000,
//  "geoid_sep":47.600,"speed":0.051,"course":54.70,"climb":0.000,"used":8,
//  "hdop":1.00,"vdop":null,"pdop":null,"sigma_lat":null,"sigma_lon":null,
//  "sigma_alt":null,"rms":null,"h_acc":null,"v_acc":null,"mode_indicator":"A",
//  "source":"NMEA","messages":["GPGGA","GPRMC"]}
// mode is "none", "2d", "3d" or null (nothing said); every value unknown is null.
std::string FixJson(const FixRecord& fix);

// The mode as FixJson writes it ("none", "2d", "3d"), empty for Unknown.
std::string FixModeText(FixRecord::Mode mode);
