#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The recorded receiver logs that the tests read, in testdata/ of this
// repository. The lists name every log a folder holds, so a log that went
// missing fails the test that needs it, by name, instead of shrinking a loop.

inline const std::filesystem::path kTestData = QUENVAR_TESTDATA;

// testdata/nmea/: GPS-only receivers, each log with gpsd's .chk beside it.
inline std::vector<std::string> GpsLogNames() {
    return {"GPSmap-76S.log",   "bu353s4.log",
            "ch-4711.log",      "garmin-10x.log",
            "garmin48.log",     "gp-320fw-2019-04-07-coldboot.log",
            "haicom-305N.log",  "holux-gm-210.log",
            "myguide-3100.log", "nd-1005.log",
            "tn200.log",        "triton400.log"};
}

// testdata/nmea-gnss/: multi-constellation receivers, each with its .chk.
inline std::vector<std::string> GnssLogNames() {
    return {"beidou-bd.log",         "bu353-glonass.log",       "furuno_gl_ga.log",
            "quectel-eg25-g.log",    "quectel-l76k-nmea.log",   "sirfstarv-nmea.log",
            "st-teseo-liv3f.log",    "ublox-neo-m9n-nmea.log",  "ublox-zed-f9p-nmea.log",
            "unicore-um621.log"};
}

// testdata/ubx/: u-blox receivers in the binary protocol, each with its .chk.
inline std::vector<std::string> UbxLogNames() {
    return {"navisys-gr701w.log", "ublox-8-time.log",    "ublox-aek-4t.log",
            "ublox-glo.log",      "ublox-lea-m8f.log",   "ublox-neo-f9v.log",
            "ublox-neo-m8p.log",  "ublox-zed-f9p-hp.log"};
}

// Full paths of the GPS-only logs.
inline std::vector<std::filesystem::path> GpsLogPaths() {
    std::vector<std::filesystem::path> paths;
    for (const std::string& name : GpsLogNames()) {
        paths.push_back(kTestData / "nmea" / name);
    }
    return paths;
}
