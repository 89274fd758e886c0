#include "sim/CSentenceFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "sim/NmeaText.h"
#include "sim/UtcTime.h"

namespace {

constexpr double kKmhPerKnot = 1.852;

// Course rounded to the printed hundredths, so that 359.996 reads 0.00.
double PrintedCourse(double course) {
    const double c = std::round(course * 100.0) / 100.0;
    return c >= 360.0 ? c - 360.0 : c;
}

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
    return Printf("%02d%02d%02d.000", t.hour, t.minute, t.second);
}

// ddmm.mmmm,N (or dddmm.mmmm,E with three degree digits), rounded to 1e-4 minute.
std::string Coordinate(double degrees, int degreeDigits, char positive, char negative) {
    const long long total = std::llround(std::fabs(degrees) * 600000.0);
    const long long whole = total / 600000;
    const long long minutes = total % 600000;
    return Printf("%0*lld%02lld.%04lld,%c", degreeDigits, whole, minutes / 10000, minutes % 10000,
                  degrees < 0.0 ? negative : positive);
}

std::string LatLon(const SimEpoch& e) {
    return Coordinate(e.latitude, 2, 'N', 'S') + "," + Coordinate(e.longitude, 3, 'E', 'W');
}

}  // namespace

std::vector<std::string> CSentenceFormatter::Format(const SimEpoch& epoch) {
    std::vector<std::string> out;
    out.push_back(Gga(epoch));
    if (m_setup.gll) {
        out.push_back(Gll(epoch));
    }
    out.push_back(Gsa(epoch));
    if (m_setup.gsvEvery <= 1 || m_nSeconds % m_setup.gsvEvery == 0) {
        for (std::string& s : Gsv(epoch)) {
            out.push_back(std::move(s));
        }
    }
    out.push_back(Rmc(epoch));
    out.push_back(Vtg(epoch));
    if (m_setup.zda) {
        out.push_back(Zda(epoch));
    }
    ++m_nSeconds;
    return out;
}

// $GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7D
std::string CSentenceFormatter::Gga(const SimEpoch& e) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    if (!e.HasFix()) {
        return MakeSentence("GPGGA," + TimeField(t) + ",,,,,0,00,,,M,,M,,0000");
    }
    // The geoid stands about 47.6 m above the ellipsoid over central Europe;
    // nothing downstream derives anything from it.
    return MakeSentence(
        "GPGGA," + TimeField(t) + "," + LatLon(e) +
        Printf(",1,%02zu,%.1f,%.1f,M,47.6,M,,0000", e.used.size(), e.hdop, e.altitude));
}

// $GPGLL,5709.8067,N,00207.2822,W,110518.000,A,A*4A
std::string CSentenceFormatter::Gll(const SimEpoch& e) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    if (!e.HasFix()) {
        return MakeSentence("GPGLL,,,,," + TimeField(t) + ",V,N");
    }
    return MakeSentence("GPGLL," + LatLon(e) + "," + TimeField(t) + ",A,A");
}

// $GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33
std::string CSentenceFormatter::Gsa(const SimEpoch& e) {
    std::string body = Printf("GPGSA,A,%d", e.HasFix() ? e.fixMode : 1);
    for (std::size_t i = 0; i < 12; ++i) {
        body += i < e.used.size() && e.HasFix() ? Printf(",%02d", e.used[i]) : std::string(",");
    }
    if (!e.HasFix()) {
        return MakeSentence(body + ",,,");
    }
    if (e.fixMode == 2) {
        return MakeSentence(body + Printf(",%.1f,%.1f,", e.pdop, e.hdop));
    }
    return MakeSentence(body + Printf(",%.1f,%.1f,%.1f", e.pdop, e.hdop, e.vdop));
}

// $GPGSV,3,1,12,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23*7B
std::vector<std::string> CSentenceFormatter::Gsv(const SimEpoch& e) {
    const std::size_t count = std::min<std::size_t>(e.satellites.size(), 16);
    if (count == 0) {
        return {MakeSentence("GPGSV,1,1,00")};
    }
    const std::size_t messages = (count + 3) / 4;
    std::vector<std::string> out;
    for (std::size_t m = 0; m < messages; ++m) {
        std::string body = Printf("GPGSV,%zu,%zu,%02zu", messages, m + 1, count);
        for (std::size_t i = m * 4; i < count && i < m * 4 + 4; ++i) {
            const SimEpoch::Satellite& s = e.satellites[i];
            body += Printf(",%02d,%02d,%03d,", s.prn, s.elevation, s.azimuth);
            if (s.snr >= 0) {
                body += Printf("%02d", s.snr);
            }
        }
        out.push_back(MakeSentence(body));
    }
    return out;
}

// $GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D
std::string CSentenceFormatter::Rmc(const SimEpoch& e) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    const std::string date = Printf("%02d%02d%02d", t.day, t.month, t.year % 100);
    if (!e.HasFix()) {
        return MakeSentence("GPRMC," + TimeField(t) + ",V,,,,,,," + date + ",,,N");
    }
    return MakeSentence("GPRMC," + TimeField(t) + ",A," + LatLon(e) +
                        Printf(",%.2f,%.2f,", e.speedKnots, PrintedCourse(e.course)) + date +
                        ",,,A");
}

// $GPVTG,181.39,T,,M,0.69,N,1.3,K,A
std::string CSentenceFormatter::Vtg(const SimEpoch& e) {
    if (!e.HasFix()) {
        return MakeSentence("GPVTG,,T,,M,,N,,K,N");
    }
    return MakeSentence(Printf("GPVTG,%.2f,T,,M,%.2f,N,%.1f,K,A", PrintedCourse(e.course),
                               e.speedKnots, e.speedKnots * kKmhPerKnot));
}

// $GPZDA,110518.000,14,03,2011,00,00
std::string CSentenceFormatter::Zda(const SimEpoch& e) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    return MakeSentence("GPZDA," + TimeField(t) +
                        Printf(",%02d,%02d,%04d,00,00", t.day, t.month, t.year));
}
