#include "nmea/FixSentenceDecoder.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace {

using Type = FixSentence::Type;

// The types read, by the three letters after the talker.
struct FixType {
    std::string_view letters;
    Type type;
};

constexpr FixType kFixTypes[] = {
    {"GGA", Type::Gga},  // time, position, quality, satellites used, HDOP, altitudes
    {"RMC", Type::Rmc},  // time, date, status, position, speed, course
    {"GSA", Type::Gsa},  // fix mode, satellites used, PDOP, HDOP, VDOP
    {"GST", Type::Gst},  // the receiver's error estimates
    {"VTG", Type::Vtg},  // course and speed
    {"GNS", Type::Gns},  // time, position, a mode per constellation, satellites used, altitudes
    {"GLL", Type::Gll},  // position, time, status
    {"ZDA", Type::Zda},  // time and date
};

// No sentence of these types has more fields (a GSA of NMEA 4.10 has 19).
constexpr std::size_t kMaxFields = 24;

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The sentence between "$" and "*" when the two hexadecimal digits after the
// "*" are the exclusive or of its characters and only a line ending follows.
bool CheckedBody(std::string_view line, std::string_view& body) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.size() < 4 || line[0] != '$' || line[line.size() - 3] != '*') {
        return false;
    }
    const int high = HexValue(line[line.size() - 2]);
    const int low = HexValue(line[line.size() - 1]);
    if (high < 0 || low < 0) {
        return false;
    }
    body = line.substr(1, line.size() - 4);
    unsigned sum = 0;
    for (const char c : body) {
        if (c == '*' || c == '$' || c == '\r' || c == '\n') {
            return false;
        }
        sum ^= static_cast<unsigned char>(c);
    }
    return sum == static_cast<unsigned>(high * 16 + low);
}

using Fields = std::array<std::string_view, kMaxFields>;

// Splits the body at its commas; false when it has more than kMaxFields.
bool Split(std::string_view body, Fields& fields, std::size_t& count) {
    count = 0;
    std::size_t start = 0;
    for (;;) {
        if (count == kMaxFields) {
            return false;
        }
        const std::size_t comma = body.find(',', start);
        fields[count++] = body.substr(start, comma == std::string_view::npos ? body.npos
                                                                              : comma - start);
        if (comma == std::string_view::npos) {
            return true;
        }
        start = comma + 1;
    }
}

// A whole field as a finite decimal number (no blanks, no sign but a leading "-").
std::optional<double> Number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A whole field of digits as a count; -1 when it is not one.
int Count(std::string_view text) {
    if (text.empty() || text.size() > 4) {
        return -1;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<double> NonNegative(std::string_view text) {
    const std::optional<double> value = Number(text);
    return value && *value >= 0.0 ? value : std::nullopt;
}

// hhmmss or hhmmss.sss, as seconds since midnight (60 s for a leap second).
std::optional<double> TimeOfDay(std::string_view text) {
    if (text.size() < 6) {
        return std::nullopt;
    }
    const int h = Count(text.substr(0, 2));
    const int m = Count(text.substr(2, 2));
    if (h < 0 || h > 23 || m < 0 || m > 59 || text[4] < '0' || text[4] > '9') {
        return std::nullopt;
    }
    const std::optional<double> s = NonNegative(text.substr(4));
    if (!s || *s >= 61.0) {
        return std::nullopt;
    }
    return h * 3600.0 + m * 60.0 + *s;
}

// ddmm.mmmm (latitude, limit 90) or dddmm.mmmm (longitude, limit 180) with
// its hemisphere, as signed degrees.
std::optional<double> Angle(std::string_view value, std::string_view hemisphere, char positive,
                            char negative, double limit) {
    const std::optional<double> v = NonNegative(value);
    if (!v || hemisphere.size() != 1 || (hemisphere[0] != positive && hemisphere[0] != negative)) {
        return std::nullopt;
    }
    const double degrees = std::floor(*v / 100.0);
    const double minutes = *v - degrees * 100.0;
    const double angle = degrees + minutes / 60.0;
    if (minutes >= 60.0 || angle > limit) {
        return std::nullopt;
    }
    return hemisphere[0] == negative ? -angle : angle;
}

char Letter(std::string_view text) {
    return text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z' ? text[0] : 0;
}

void ReadGga(const Fields& f, FixSentence& s) {
    s.utcSeconds = TimeOfDay(f[1]);
    s.latitude = Angle(f[2], f[3], 'N', 'S', 90.0);
    s.longitude = Angle(f[4], f[5], 'E', 'W', 180.0);
    s.quality = f[6].size() == 1 ? Count(f[6]) : -1;
    s.used = Count(f[7]);
    s.hdop = NonNegative(f[8]);
    // The altitudes count only in metres.
    if (f[10] == "M" || f[10].empty()) {
        s.altitude = Number(f[9]);
    }
    if (f[12] == "M" || f[12].empty()) {
        s.geoidSeparation = Number(f[11]);
    }
}

void ReadRmc(const Fields& f, FixSentence& s) {
    s.utcSeconds = TimeOfDay(f[1]);
    s.status = Letter(f[2]);
    s.latitude = Angle(f[3], f[4], 'N', 'S', 90.0);
    s.longitude = Angle(f[5], f[6], 'E', 'W', 180.0);
    s.speedKnots = NonNegative(f[7]);
    s.course = NonNegative(f[8]);
    // ddmmyy; the two-digit year is of 1980 to 2079.
    const std::string_view date = f[9];
    if (date.size() == 6) {
        const int day = Count(date.substr(0, 2));
        const int month = Count(date.substr(2, 2));
        const int year = Count(date.substr(4, 2));
        if (day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 0) {
            s.day = day;
            s.month = month;
            s.year = year < 80 ? 2000 + year : 1900 + year;
        }
    }
    s.modeIndicator = Letter(f[12]);
}

void ReadGsa(const Fields& f, std::size_t count, FixSentence& s) {
    const int mode = Count(f[2]);
    s.fixMode = mode >= 1 && mode <= 3 ? mode : 0;
    for (std::size_t i = 3; i < 15; ++i) {
        s.satellitesListed += f[i].empty() ? 0 : 1;
    }
    s.pdop = NonNegative(f[15]);
    s.hdop = NonNegative(f[16]);
    s.vdop = NonNegative(f[17]);
    if (count >= 19 && f[18].size() == 1) {
        const int id = HexValue(f[18][0]);
        s.systemId = id > 0 ? id : 0;
    }
}

void ReadGst(const Fields& f, FixSentence& s) {
    s.utcSeconds = TimeOfDay(f[1]);
    s.rangeRms = NonNegative(f[2]);
    s.sigmaMajor = NonNegative(f[3]);
    s.sigmaMinor = NonNegative(f[4]);
    s.orientation = Number(f[5]);
    s.sigmaLatitude = NonNegative(f[6]);
    s.sigmaLongitude = NonNegative(f[7]);
    s.sigmaAltitude = NonNegative(f[8]);
}

void ReadVtg(const Fields& f, FixSentence& s) {
    // $GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A (NMEA 2.3 on: each value with
    // its unit) or, of older receivers, $GPVTG,054.7,034.4,005.5,010.2.
    if (f[2] == "T") {
        s.course = NonNegative(f[1]);
        s.courseMagnetic = f[4] == "M" ? NonNegative(f[3]) : std::nullopt;
        s.speedKnots = f[6] == "N" ? NonNegative(f[5]) : std::nullopt;
        s.speedKmh = f[8] == "K" ? NonNegative(f[7]) : std::nullopt;
        s.modeIndicator = Letter(f[9]);
    } else {
        s.course = NonNegative(f[1]);
        s.courseMagnetic = NonNegative(f[2]);
        s.speedKnots = NonNegative(f[3]);
        s.speedKmh = NonNegative(f[4]);
    }
}

void ReadGns(const Fields& f, FixSentence& s) {
    // $GNGNS,hhmmss.ss,lat,N,lon,E,modes,used,HDOP,altitude,separation,age,station[,status]
    s.utcSeconds = TimeOfDay(f[1]);
    s.latitude = Angle(f[2], f[3], 'N', 'S', 90.0);
    s.longitude = Angle(f[4], f[5], 'E', 'W', 180.0);
    bool letters = !f[6].empty() && f[6].size() <= 8;
    for (const char c : f[6]) {
        letters = letters && c >= 'A' && c <= 'Z';
    }
    if (letters) {
        s.gnsModes = std::string(f[6]);
    }
    s.used = Count(f[7]);
    s.hdop = NonNegative(f[8]);
    s.altitude = Number(f[9]);
    s.geoidSeparation = Number(f[10]);
}

void ReadGll(const Fields& f, FixSentence& s) {
    // $GPGLL,lat,N,lon,E[,hhmmss.ss,status[,mode]]: the time and the status
    // came with NMEA 2.0, the mode indicator with 2.3.
    s.latitude = Angle(f[1], f[2], 'N', 'S', 90.0);
    s.longitude = Angle(f[3], f[4], 'E', 'W', 180.0);
    s.utcSeconds = TimeOfDay(f[5]);
    s.status = Letter(f[6]);
    s.modeIndicator = Letter(f[7]);
}

void ReadZda(const Fields& f, FixSentence& s) {
    // $GNZDA,hhmmss.ss,dd,mm,yyyy,zone hours,zone minutes
    s.utcSeconds = TimeOfDay(f[1]);
    const int day = f[2].size() == 2 ? Count(f[2]) : -1;
    const int month = f[3].size() == 2 ? Count(f[3]) : -1;
    const int year = f[4].size() == 4 ? Count(f[4]) : -1;
    if (day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1980) {
        s.day = day;
        s.month = month;
        s.year = year;
    }
}

}  // namespace

bool DecodeFixSentence(std::string_view line, FixSentence& out) {
    std::string_view body;
    if (!CheckedBody(line, body)) {
        return false;
    }
    Fields f{};
    std::size_t count = 0;
    if (!Split(body, f, count)) {
        return false;
    }
    const std::string_view address = f[0];
    if (address.size() != 5 || address[0] == 'P' || address[0] < 'A' || address[0] > 'Z' ||
        address[1] < 'A' || address[1] > 'Z') {
        return false;
    }
    const FixType* found = nullptr;
    for (const FixType& t : kFixTypes) {
        if (address.substr(2) == t.letters) {
            found = &t;
        }
    }
    if (!found) {
        return false;
    }
    FixSentence s;
    s.type = found->type;
    s.talker = std::string(address.substr(0, 2));
    switch (s.type) {
        case Type::Gga:
            ReadGga(f, s);
            break;
        case Type::Rmc:
            ReadRmc(f, s);
            break;
        case Type::Gsa:
            ReadGsa(f, count, s);
            break;
        case Type::Gst:
            ReadGst(f, s);
            break;
        case Type::Vtg:
            ReadVtg(f, s);
            break;
        case Type::Gns:
            ReadGns(f, s);
            break;
        case Type::Gll:
            ReadGll(f, s);
            break;
        case Type::Zda:
            ReadZda(f, s);
            break;
    }
    out = std::move(s);
    return true;
}
