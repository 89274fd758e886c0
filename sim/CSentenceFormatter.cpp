/*
 * Turns one epoch of simulated receiver state into the NMEA sentences of one second. Format picks
 * the talker from the configured systems and calls the static builders in sending order; a builder
 * joins the fields and hands the text to MakeSentence. The builders depend on their arguments
 * alone. The only state that moves on is m_nSeconds, which paces the GSV group, so Format has to
 * be called once per simulated second. Without a fix, the position and motion fields are left
 * empty but keep their commas, so field positions do not shift.
 */
#include "sim/CSentenceFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "sim/NmeaText.h"
#include "sim/UtcTime.h"

namespace {

// A knot is one nautical mile, 1852 m, per hour, so 10 knots print as 18.5 km/h in VTG.
constexpr double kKmhPerKnot = 1.852;

// Course rounded to the printed hundredths, so that 359.996 reads 0.00.
double PrintedCourse(double course) {
    // Rounding has to come before the wrap: 359.996 is below 360 and would pass the test
    // unchanged, then print as 360.00. One turn at most is taken off, and a negative course is not
    // wrapped.
    const double c = std::round(course * 100.0) / 100.0;
    return c >= 360.0 ? c - 360.0 : c;
}

// The attribute lets the compiler check the arguments against the format. vsnprintf returns the
// length the full text needs, not what it stored, so the min keeps the copy inside the buffer and
// cuts longer text at 255 characters. A formatting error gives an empty string.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

// hhmmss.sss
std::string TimeField(const UtcTime& t) {
    // The fraction is a constant, as the time is handled here in whole seconds.
    return Printf("%02d%02d%02d.000", t.hour, t.minute, t.second);
}

// ddmm.mmmm,N (or dddmm.mmmm,E with three degree digits), rounded to 1e-4 minute.
std::string Coordinate(double degrees, int degreeDigits, char positive, char negative) {
    // The angle becomes one whole number of 1e-4 minutes (60 * 10000 per degree) before it is
    // split, so a round-up carries into the degrees: 37.99999999 gives 22800000 and prints
    // 3800.0000, where rounding the minutes alone would print 3760.0000.
    const long long total = std::llround(std::fabs(degrees) * 600000.0);
    const long long whole = total / 600000;
    const long long minutes = total % 600000;
    // For 47.5 degrees, whole is 47 and minutes is 300000, printed as 4730.0000. The hemisphere
    // comes from the original value, since the total has lost its sign.
    return Printf("%0*lld%02lld.%04lld,%c", degreeDigits, whole, minutes / 10000, minutes % 10000,
                  degrees < 0.0 ? negative : positive);
}

std::string LatLon(const SimEpoch& e) {
    return Coordinate(e.latitude, 2, 'N', 'S') + "," + Coordinate(e.longitude, 3, 'E', 'W');
}

// The GSV talker of each system, and the NMEA 4.10 signal IDs of its two
// bands (0: the system has no second band here).
struct SystemNames {
    SimSystem system;
    const char* talker;       // NMEA 4.10 and later
    const char* olderTalker;  // before
    int gsaSystemId;
    int signalIds[2];
};

// The 0 in the GLONASS row makes Format send a single GSV group for it even with dualBand set.
constexpr SystemNames kSystemNames[] = {
    {SimSystem::Gps, "GP", "GP", 1, {1, 8}},      // L1 C/A, L5-Q
    {SimSystem::Glonass, "GL", "GL", 2, {1, 0}},  // G1 C/A
    {SimSystem::Galileo, "GA", "GA", 3, {7, 1}},  // E1-BC, E5a
    {SimSystem::BeiDou, "GB", "BD", 4, {1, 5}},   // B1I, B2a
};

const SystemNames& NamesOf(SimSystem system) {
    for (const SystemNames& n : kSystemNames) {
        if (n.system == system) {
            return n;
        }
    }
    // A system without a row is labelled as GPS, so a new system needs its own row above.
    return kSystemNames[0];
}

}  // namespace

// The offsets keep the systems apart where a sentence has no system ID: BeiDou 6 goes out as 206
// in the older versions and as 6 in the later ones. GLONASS keeps its offset in both, so its
// satellite 1 is 65.
int CSentenceFormatter::NmeaNumber(SimSystem system, int prn, NmeaVersion nmea) {
    switch (system) {
        case SimSystem::Gps:
            return prn;
        case SimSystem::Glonass:
            return prn + 64;
        case SimSystem::Galileo:
            return HasSignalIds(nmea) ? prn : prn + 300;
        case SimSystem::BeiDou:
            return HasSignalIds(nmea) ? prn : prn + 200;
    }
    return prn;
}

std::vector<std::string> CSentenceFormatter::Format(const SimEpoch& epoch) {
    const NmeaVersion v = m_setup.nmea;
    // A single system other than GPS still gets the combined talker GN.
    const bool gpsOnly = m_setup.systems.size() == 1 && m_setup.systems.front() == SimSystem::Gps;
    const char* talker = gpsOnly ? "GP" : "GN";
    std::vector<std::string> out;
    out.push_back(Gga(epoch, talker));
    if (m_setup.gll) {
        out.push_back(Gll(epoch, talker));
    }
    // A system with no used satellite still gets its GSA, with twelve empty slots.
    for (SimSystem system : m_setup.systems) {
        out.push_back(Gsa(epoch, talker, system, v));
    }
    // With gsvEvery at 5 the group goes out on calls 0, 5, 10 and so on. The first test also keeps
    // a zero from reaching the modulo.
    if (m_setup.gsvEvery <= 1 || m_nSeconds % m_setup.gsvEvery == 0) {
        for (SimSystem system : m_setup.systems) {
            const int bands = m_setup.dualBand && NamesOf(system).signalIds[1] != 0 ? 2 : 1;
            for (int band = 1; band <= bands; ++band) {
                for (std::string& s : Gsv(epoch, system, band, v)) {
                    out.push_back(std::move(s));
                }
            }
        }
    }
    out.push_back(Rmc(epoch, talker, HasSignalIds(v)));
    out.push_back(Vtg(epoch, talker));
    if (m_setup.gst) {
        out.push_back(Gst(epoch, talker));
    }
    if (m_setup.zda) {
        out.push_back(Zda(epoch, talker));
    }
    // Counted after the GSV test, so the first call sees 0 and sends the group.
    ++m_nSeconds;
    return out;
}

// $GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7D
std::string CSentenceFormatter::Gga(const SimEpoch& e, const char* talker) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    const std::string head = std::string(talker) + "GGA,";
    // The time is sent even without a fix; quality 0 and a count of 00 mark the position as
    // missing.
    if (!e.HasFix()) {
        return MakeSentence(head + TimeField(t) + ",,,,,0,00,,,M,,M,,0000");
    }
    // The geoid stands about 47.6 m above the ellipsoid over central Europe;
    // nothing downstream derives anything from it.
    return MakeSentence(
        head + TimeField(t) + "," + LatLon(e) +
        Printf(",1,%02zu,%.1f,%.1f,M,47.6,M,,0000", e.used.size(), e.hdop, e.altitude));
}

// $GPGLL,5709.8067,N,00207.2822,W,110518.000,A,A*4A
std::string CSentenceFormatter::Gll(const SimEpoch& e, const char* talker) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    const std::string head = std::string(talker) + "GLL,";
    if (!e.HasFix()) {
        return MakeSentence(head + ",,,," + TimeField(t) + ",V,N");
    }
    return MakeSentence(head + LatLon(e) + "," + TimeField(t) + ",A,A");
}

// $GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33
std::string CSentenceFormatter::Gsa(const SimEpoch& e) {
    return Gsa(e, "GP", SimSystem::Gps, NmeaVersion::V2_3);
}

// $GNGSA,A,3,80,71,73,79,69,,,,,,,,1.83,1.09,1.47,2*16
std::string CSentenceFormatter::Gsa(const SimEpoch& e, const char* talker, SimSystem system,
                                    NmeaVersion nmea) {
    std::string body = Printf("%sGSA,A,%d", talker, e.HasFix() ? e.fixMode : 1);
    std::vector<int> used;
    for (int key : e.used) {
        // A key holds the system's number times 1000 plus the satellite's: 2007 is satellite 7 of
        // system 2.
        if (key / 1000 == static_cast<int>(system)) {
            used.push_back(NmeaNumber(system, key % 1000, nmea));
        }
    }
    // The sentence has twelve satellite slots; further used satellites are not listed, though GGA
    // counts them.
    for (std::size_t i = 0; i < 12; ++i) {
        body += i < used.size() && e.HasFix() ? Printf(",%02d", used[i]) : std::string(",");
    }
    if (!e.HasFix()) {
        body += ",,,";
    } else if (e.fixMode == 2) {
        // A two-dimensional fix has no vertical DOP, and the last comma keeps its field in place.
        body += Printf(",%.1f,%.1f,", e.pdop, e.hdop);
    } else {
        body += Printf(",%.1f,%.1f,%.1f", e.pdop, e.hdop, e.vdop);
    }
    if (HasSignalIds(nmea)) {
        body += Printf(",%d", NamesOf(system).gsaSystemId);
    }
    return MakeSentence(body);
}

// $GPGSV,3,1,12,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23*7B
std::vector<std::string> CSentenceFormatter::Gsv(const SimEpoch& e) {
    return Gsv(e, SimSystem::Gps, 1, NmeaVersion::V2_3);
}

// $GAGSV,2,1,08,02,18,318,31,07,41,055,37,08,62,118,40,13,30,221,38,7*7F
std::vector<std::string> CSentenceFormatter::Gsv(const SimEpoch& e, SimSystem system, int band,
                                                 NmeaVersion nmea) {
    struct Entry {
        int number;
        const SimEpoch::Satellite* sat;
    };
    std::vector<Entry> entries;
    for (const SimEpoch::Satellite& s : e.satellites) {
        // Band 1 lists the system's satellites whether or not they send on the second band. The
        // limit of 16 keeps a group to four messages.
        if (s.system == system && (band == 1 || s.secondBand) && entries.size() < 16) {
            entries.push_back({NmeaNumber(system, s.prn, nmea), &s});
        }
    }
    const SystemNames& names = NamesOf(system);
    const std::string head =
        std::string(HasSignalIds(nmea) ? names.talker : names.olderTalker) + "GSV,";
    // Older versions get an empty string here, so the same code below ends their sentences without
    // a signal field.
    const std::string signal =
        HasSignalIds(nmea) ? Printf(",%X", names.signalIds[band == 1 ? 0 : 1]) : std::string();
    const std::size_t count = entries.size();
    // A system with nothing in view still reports itself, with one message and a count of 00.
    if (count == 0) {
        return {MakeSentence(head + "1,1,00" + signal)};
    }
    // Rounds up to four satellites per message: 9 satellites make 3 messages of 4, 4 and 1. The
    // last one is not padded.
    const std::size_t messages = (count + 3) / 4;
    std::vector<std::string> out;
    for (std::size_t m = 0; m < messages; ++m) {
        std::string body = head + Printf("%zu,%zu,%02zu", messages, m + 1, count);
        for (std::size_t i = m * 4; i < count && i < m * 4 + 4; ++i) {
            const SimEpoch::Satellite& s = *entries[i].sat;
            const int snr = band == 1 ? s.snr : s.snr2;
            body += Printf(",%02d,%02d,%03d,", entries[i].number, s.elevation, s.azimuth);
            // A negative value means no signal strength to report; the comma is already written,
            // so the field stays empty.
            if (snr >= 0) {
                body += Printf("%02d", snr);
            }
        }
        out.push_back(MakeSentence(body + signal));
    }
    return out;
}

// $GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D
std::string CSentenceFormatter::Rmc(const SimEpoch& e, const char* talker, bool navStatus) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    const std::string date = Printf("%02d%02d%02d", t.day, t.month, t.year % 100);
    const std::string head = std::string(talker) + "RMC,";
    // The date goes out with or without a fix; status V and mode N mark the rest as not valid.
    if (!e.HasFix()) {
        return MakeSentence(head + TimeField(t) + ",V,,,,,,," + date + ",,,N" +
                            (navStatus ? ",V" : ""));
    }
    return MakeSentence(head + TimeField(t) + ",A," + LatLon(e) +
                        Printf(",%.2f,%.2f,", e.speedKnots, PrintedCourse(e.course)) + date +
                        ",,,A" + (navStatus ? ",S" : ""));
}

// $GPVTG,181.39,T,,M,0.69,N,1.3,K,A
std::string CSentenceFormatter::Vtg(const SimEpoch& e, const char* talker) {
    if (!e.HasFix()) {
        return MakeSentence(std::string(talker) + "VTG,,T,,M,,N,,K,N");
    }
    return MakeSentence(std::string(talker) + Printf("VTG,%.2f,T,,M,%.2f,N,%.1f,K,A",
                                                     PrintedCourse(e.course), e.speedKnots,
                                                     e.speedKnots * kKmhPerKnot));
}

// $GPGST,120000.000,2.00,2.00,2.00,0.0,2.00,2.00,2.00: the range residuals'
// RMS (here the horizontal sigma over the HDOP: the range error that gives
// it), the error ellipse (a circle, the horizontal sigma) and the sigmas of
// latitude, longitude and altitude, metres.
std::string CSentenceFormatter::Gst(const SimEpoch& e, const char* talker) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    const std::string head = std::string(talker) + "GST," + TimeField(t);
    if (!e.HasFix()) {
        return MakeSentence(head + ",,,,,,,");
    }
    const double h = e.sigmaHorizontal;
    // The height sigma is sent only with a three-dimensional fix; otherwise the last field is
    // empty.
    const std::string altitude = e.fixMode == 3 ? Printf("%.2f", e.sigmaVertical) : "";
    // A sigma of 3.0 m at an HDOP of 1.5 gives a range error of 2.00. The test avoids dividing by
    // a zero HDOP and sends the sigma itself.
    return MakeSentence(head + Printf(",%.2f,%.2f,%.2f,0.0,%.2f,%.2f,", e.hdop > 0.0 ? h / e.hdop : h,
                                      h, h, h, h) +
                        altitude);
}

// $GPZDA,110518.000,14,03,2011,00,00
std::string CSentenceFormatter::Zda(const SimEpoch& e, const char* talker) {
    // There is no fix test here, so date and time go out regardless. The two closing zeros are the
    // local zone's offset from UTC.
    const UtcTime t = UtcTime::FromUnix(e.time);
    return MakeSentence(std::string(talker) + "ZDA," + TimeField(t) +
                        Printf(",%02d,%02d,%04d,00,00", t.day, t.month, t.year));
}
