#pragma once

#include <cstdint>
#include <initializer_list>

#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"

// Records as the decoders would give them, written briefly in tests.

// GSV message n of t with up to four satellites.
inline GsvInfo Gsv(std::uint8_t n, std::uint8_t t, std::initializer_list<GsvSatellite> sats) {
    GsvInfo gsv;
    gsv.numMessages = t;
    gsv.messageNumber = n;
    int i = 0;
    for (const GsvSatellite& s : sats) {
        if (i < 4) {
            gsv.sat[i++] = s;
        }
    }
    return gsv;
}

// GSA with a fix mode and the used PRNs, in order.
inline GsaInfo Gsa(std::uint8_t fixMode, std::initializer_list<std::uint8_t> prns) {
    GsaInfo gsa;
    gsa.fixMode = fixMode;
    int i = 0;
    for (std::uint8_t p : prns) {
        if (i < 12) {
            gsa.prn[i++] = p;
        }
    }
    return gsa;
}
