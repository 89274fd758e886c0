#include "nmea/SentenceDecoders.h"

#include <locale.h>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "nmea/ByteText.h"

namespace {

// The most fields a sentence may have: 20 for GSA and RMC, 21 for a GSV,
// which NMEA 4.10 ends with a signal ID after four satellite blocks.
constexpr int kFieldCount = 20;
constexpr int kGsvFieldCount = 21;
constexpr int kQuectelGsvFieldCount = 22;  // and the system ID

// The decoders read a line of 16-bit characters or of bytes (a byte is the
// character of the same value); Char is char16_t or char.
template <class Char>
using Text = std::basic_string_view<Char>;

// The line as 16-bit characters, for a message.
std::u16string Wide(std::u16string_view line) {
    return std::u16string(line);
}
std::u16string Wide(std::string_view line) {
    return WidenBytes(line);
}

// The fields of a line: where each starts, the one after a field's end (its
// comma, or for the last field the "*" or the line's end) standing in for
// the start of the next. A field past the last one reads as empty.
template <class Char>
class Fields {
public:
    Text<Char> operator[](std::size_t k) const {
        if (k >= m_count) {
            return {};
        }
        return {m_text + m_begin[k], m_begin[k + 1] - 1 - m_begin[k]};
    }
    // How many characters may be read from the start of field k on: up to
    // the end of the line (past the field itself).
    std::size_t Room(std::size_t k) const { return k < m_count ? m_size - m_begin[k] : 0; }
    void Start(Text<Char> line) {
        m_text = line.data();
        m_size = line.size();
        m_begin[0] = 0;
        m_count = 0;
    }
    // The comma ending field k at position at.
    void Cut(std::size_t k, std::size_t at) { m_begin[k + 1] = at + 1; }
    // The last field k ends at position at.
    void End(std::size_t k, std::size_t at) {
        Cut(k, at);
        m_count = k + 1;
    }
    void Clear() { m_count = 0; }
    // The last field reads as empty from now on.
    void ClearLast() {
        if (m_count > 0) {
            --m_count;
        }
    }

private:
    const Char* m_text = nullptr;
    std::size_t m_size = 0;
    std::size_t m_begin[kQuectelGsvFieldCount + 1];  // up to m_count, set by Start, Cut and End
    std::size_t m_count = 0;
};

template <class Char>
bool IsBlank(Char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
template <class Char>
bool IsDigit(Char c) {
    return c >= '0' && c <= '9';
}

// Splits the line at its commas into at most maxFields fields, up to the
// first "*". One comma more rejects the line: the message goes out (when a
// sink is given) and false comes back. count is the number of fields found.
// A bit for each "," and each "*" among the 16 bytes of a block at p: one
// bit per byte (of a 16-bit character, its low byte's bit is kept).
template <class Char>
void MarkBlock(const Char* p, unsigned& commas, unsigned& stars) {
#if defined(__SSE2__)
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (sizeof(Char) == 1) {
        commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm_set1_epi8(','))));
        stars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm_set1_epi8('*'))));
    } else {
        commas = static_cast<unsigned>(
                     _mm_movemask_epi8(_mm_cmpeq_epi16(chars, _mm_set1_epi16(',')))) &
                 0x5555u;
        stars = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi16(chars, _mm_set1_epi16('*')))) &
                0x5555u;
    }
#else
    commas = 0;
    stars = 0;
    for (std::size_t k = 0; k < 16 / sizeof(Char); ++k) {
        commas |= static_cast<unsigned>(p[k] == ',') << (sizeof(Char) * k);
        stars |= static_cast<unsigned>(p[k] == '*') << (sizeof(Char) * k);
    }
#endif
}

template <class Char>
bool SplitFields(Text<Char> line, Fields<Char>& fields, IMessageSink* messages,
                 int maxFields = kFieldCount, int* count = nullptr) {
    const Char* const p = line.data();
    const std::size_t size = line.size();
    int current = 0;
    std::size_t i = size;  // where the fields end: the first "*", or the end
    fields.Start(line);
    // A block of 16 bytes at a time, as MarkBlock marks it; the last, shorter
    // one is marked as the last 16 bytes of the line, its first bits dropped.
    constexpr std::size_t kBlock = 16 / sizeof(Char);
    for (std::size_t base = 0; base < size; base += kBlock) {
        unsigned commas = 0;
        unsigned stars = 0;
        if (base + kBlock <= size) {
            MarkBlock(p + base, commas, stars);
        } else if (size >= kBlock) {
            MarkBlock(p + size - kBlock, commas, stars);
            const std::size_t dropped = (base + kBlock - size) * sizeof(Char);
            commas >>= dropped;
            stars >>= dropped;
        } else {
            for (std::size_t k = base; k < size; ++k) {
                commas |= static_cast<unsigned>(p[k] == ',') << (sizeof(Char) * (k - base));
                stars |= static_cast<unsigned>(p[k] == '*') << (sizeof(Char) * (k - base));
            }
        }
        if (stars != 0) {
            commas &= (stars & (0u - stars)) - 1;  // only the commas before the first "*"
        }
        while (commas != 0) {
            const std::size_t at =
                base + static_cast<std::size_t>(__builtin_ctz(commas)) / sizeof(Char);
            commas &= commas - 1;
            fields.Cut(static_cast<std::size_t>(current), at);
            if (++current == maxFields) {
                if (messages) {
                    messages->ShowMessage(u"[Error] : " + Wide(line));
                }
                fields.Clear();
                return false;
            }
        }
        if (stars != 0) {
            i = base + static_cast<std::size_t>(__builtin_ctz(stars)) / sizeof(Char);
            break;
        }
    }
    fields.End(static_cast<std::size_t>(current), i);
    if (count) {
        *count = current + 1;
    }
    return true;
}

// The bits set in a block's marks (16 bits), without a processor's own count.
int BitsSet(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return static_cast<int>((x + (x >> 8)) & 0x1Fu);
}

// The fields of a byte line up to its first "*" counted, as SplitFields
// splits them, and the last of them: one comma more than maxFields - 1
// refuses the line as SplitFields does.
bool CountFields(std::string_view line, IMessageSink* messages, int maxFields, int& count,
                 std::string_view& last) {
    const char* const p = line.data();
    const std::size_t size = line.size();
    std::size_t end = size;  // the first "*", or the end
    std::size_t lastComma = std::string_view::npos;
    int commas = 0;
    for (std::size_t base = 0; base < size; base += 16) {
        unsigned marks = 0;
        unsigned stars = 0;
        if (base + 16 <= size) {
            MarkBlock(p + base, marks, stars);
        } else if (size >= 16) {
            MarkBlock(p + size - 16, marks, stars);
            const std::size_t dropped = base + 16 - size;
            marks >>= dropped;
            stars >>= dropped;
        } else {
            for (std::size_t k = base; k < size; ++k) {
                marks |= static_cast<unsigned>(p[k] == ',') << (k - base);
                stars |= static_cast<unsigned>(p[k] == '*') << (k - base);
            }
        }
        if (stars != 0) {
            marks &= (stars & (0u - stars)) - 1;
        }
        if (marks != 0) {
            commas += BitsSet(marks);
            lastComma = base + 31 - static_cast<std::size_t>(__builtin_clz(marks));
        }
        if (commas >= maxFields) {
            if (messages) {
                messages->ShowMessage(u"[Error] : " + Wide(line));
            }
            return false;
        }
        if (stars != 0) {
            end = base + static_cast<std::size_t>(__builtin_ctz(stars));
            break;
        }
    }
    count = commas + 1;
    const std::size_t first = lastComma == std::string_view::npos ? 0 : lastComma + 1;
    last = line.substr(first, end - first);
    return true;
}

// Reads a decimal integer as the C library's wide-to-long conversion does:
// optional blanks and sign, then digits up to the first other character; 0
// when there are none. The result saturates at the range of a 32-bit long.
// At most maxWidth characters (blanks not counted) are looked at; ok tells
// whether any digit was read.
template <class Char>
long ReadLong(Text<Char> text, std::size_t& pos, std::size_t maxWidth, bool& ok) {
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    const std::size_t end = maxWidth < text.size() - pos ? pos + maxWidth : text.size();
    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    ok = false;
    constexpr long long kLimit = 2147483648LL;  // |LONG_MIN| of a 32-bit long
    while (pos < end && IsDigit(text[pos])) {
        ok = true;
        value = value * 10 + (text[pos] - '0');
        if (value > kLimit) {
            value = kLimit;
        }
        ++pos;
    }
    if (negative) {
        return static_cast<long>(-value);
    }
    return static_cast<long>(value > kLimit - 1 ? kLimit - 1 : value);
}

template <class Char>
long ToInteger(Text<Char> text) {
    std::size_t pos = 0;
    bool ok = false;
    return ReadLong(text, pos, text.size(), ok);
}

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Reads a decimal floating-point number (optional blanks and sign, digits,
// decimal point, exponent) from text at pos, as the C library does, but
// whatever the process's locale; only the characters before limit count.
// ok tells whether a number was read; pos moves past it.
template <class Char>
double ReadDouble(Text<Char> text, std::size_t& pos, std::size_t limit, bool& ok) {
    if (limit > text.size()) {
        limit = text.size();
    }
    auto at = [&](std::size_t k) -> Char { return k < limit ? text[k] : Char{}; };
    std::size_t i = pos;
    while (IsBlank(at(i))) {
        ++i;
    }
    const std::size_t start = i;
    const bool negative = at(i) == '-';
    if (at(i) == '+' || at(i) == '-') {
        ++i;
    }
    // The digits as one integer, for the common short numbers.
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    while (IsDigit(at(i))) {
        mantissa = mantissa * 10 + static_cast<unsigned>(at(i++) - '0');
        ++digits;
    }
    if (at(i) == '.') {
        ++i;
        while (IsDigit(at(i))) {
            mantissa = mantissa * 10 + static_cast<unsigned>(at(i++) - '0');
            ++digits;
            ++fraction;
        }
    }
    ok = digits > 0;
    if (!ok) {
        return 0.0;
    }
    bool exponent = false;
    if (at(i) == 'e' || at(i) == 'E') {
        std::size_t k = i + 1;
        if (at(k) == '+' || at(k) == '-') {
            ++k;
        }
        if (IsDigit(at(k))) {
            exponent = true;
            i = k;
            while (IsDigit(at(i))) {
                ++i;
            }
        }
    }
    pos = i;
    // Up to 15 digits and a power of ten up to 22 are both exact in a double,
    // so one division rounds as the C library does.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!exponent && digits <= 15 && fraction <= 22) {
        const double value = static_cast<double>(mantissa) / kPowers[fraction];
        return negative ? -value : value;
    }
    std::string buffer;
    for (std::size_t k = start; k < i; ++k) {
        buffer.push_back(static_cast<char>(text[k]));
    }
    return strtod_l(buffer.c_str(), nullptr, CLocale());
}

// A real field passes through an 80-byte buffer: only its first 79 characters count.
template <class Char>
double ToReal(Text<Char> text) {
    std::size_t pos = 0;
    bool ok = false;
    return ReadDouble(text, pos, 79, ok);
}

template <class Char>
char ToChar(Text<Char> text) {
    return text.size() == 1 ? static_cast<char>(text[0] & 0xFF) : 0;
}

std::uint8_t Low8(long v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint16_t Low16(long v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}

// The two-digit integer items of the time, position and date fields: read in
// turn, stopping at the first that does not match; the rest stay 0.
template <class Char>
struct Scanner {
    Text<Char> text;
    std::size_t pos = 0;
    bool failed = false;

    long Int(std::size_t width) {
        if (failed) {
            return 0;
        }
        // Nearly always two plain digits.
        if (width == 2 && pos + 2 <= text.size() && IsDigit(text[pos]) && IsDigit(text[pos + 1])) {
            const long v = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
            pos += 2;
            return v;
        }
        bool ok = false;
        const long v = ReadLong(text, pos, width, ok);
        failed = !ok;
        return ok ? v : 0;
    }
    double Real() {
        if (failed) {
            return 0.0;
        }
        bool ok = false;
        const double v = ReadDouble(text, pos, text.size(), ok);
        failed = !ok;
        return ok ? v : 0.0;
    }
};

constexpr double kOneSixtieth = 1.0 / 60.0;

template <class Char>
double Degrees(Text<Char> field, std::size_t degreeDigits) {
    Scanner<Char> s{field};
    const long degrees = s.Int(degreeDigits);
    const double minutes = s.Real();
    return minutes * kOneSixtieth + static_cast<double>(degrees);
}

template <class Char>
void FillGsa(const Fields<Char>& f, GsaInfo& info) {
    info.mode = ToChar(f[1]);
    info.fixMode = Low8(ToInteger(f[2]));
    for (std::size_t i = 0; i < 12; ++i) {
        info.prn[i] = Low8(ToInteger(f[3 + i]));
    }
    info.pdop = static_cast<float>(ToReal(f[15]));
    info.hdop = static_cast<float>(ToReal(f[16]));
    info.vdop = static_cast<float>(ToReal(f[17]));
}

template <class Char>
void FillGsv(const Fields<Char>& f, GsvInfo& info) {
    info.numMessages = Low8(ToInteger(f[1]));
    info.messageNumber = Low8(ToInteger(f[2]));
    info.satellitesInView = Low8(ToInteger(f[3]));
    for (std::size_t m = 0; m < 4; ++m) {
        GsvSatellite& sat = info.sat[m];
        sat.prn = Low8(ToInteger(f[4 + 4 * m]));
        sat.elevation = Low16(ToInteger(f[5 + 4 * m]));
        sat.azimuth = Low16(ToInteger(f[6 + 4 * m]));
        sat.snr = Low16(ToInteger(f[7 + 4 * m]));
    }
}

template <class Char>
void FillRmc(const Fields<Char>& f, RmcInfo& info) {
    if (f[1].size() >= 6) {
        Scanner<Char> s{f[1]};
        info.hour = Low8(s.Int(2));
        info.minute = Low8(s.Int(2));
        info.second = static_cast<float>(s.Real());
    }
    info.status = ToChar(f[2]);
    if (f[3].size() >= 4) {
        info.latitude = Degrees(f[3], 2);
    }
    info.latitudeHemisphere = ToChar(f[4]);
    if (f[5].size() >= 5) {
        info.longitude = Degrees(f[5], 3);
    }
    info.longitudeHemisphere = ToChar(f[6]);
    info.speed = static_cast<float>(ToReal(f[7]));
    info.course = static_cast<float>(ToReal(f[8]));
    if (f[9].size() >= 6) {
        Scanner<Char> s{f[9]};
        info.day = Low8(s.Int(2));
        info.month = Low8(s.Int(2));
        info.year = Low8(s.Int(2));
    }
    info.variation = ToChar(f[10]);
    info.variationDirection = ToChar(f[11]);
    info.modeIndicator = ToChar(f[12]);
}

// An integer field read once for both records: its value as the integer
// conversion gives it (0 without digits), and whether it held a digit.
struct IntField {
    long value = 0;
    bool ok = false;
};

// Whether the size (1 to 8) bytes at p are all decimal digits, and their
// value; eight bytes are read from p. The digits are worked as eight lanes
// of one 64-bit word: the field's bytes moved to its top (the last digit
// highest), zeros below them as leading zeros, then pairs, fours and the
// eight joined by multiplication.
bool EightDigits(const char* p, std::size_t size, long& value) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    v -= 0x3030303030303030ULL;
    v <<= 8 * (8 - size);
    // A lane out of 0 to 9 sets its top bit in v (below '0') or in v + 0x76.
    if (((v + 0x7676767676767676ULL) | v) & 0x8080808080808080ULL) {
        return false;
    }
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    value = static_cast<long>(v & 0xFFFFFFFFULL);
    return true;
}

// room: how many characters may be read from the field's start.
template <class Char>
[[gnu::always_inline]] inline IntField ReadInt(Text<Char> text, std::size_t room) {
    // Most fields are empty or a few plain digits.
    if (text.empty()) {
        return {};
    }
    if constexpr (sizeof(Char) == 1) {
        long v = 0;
        if (text.size() <= 8 && room >= 8 && EightDigits(text.data(), text.size(), v)) {
            return {v, true};
        }
    }
    if (text.size() <= 9) {
        long v = 0;
        std::size_t i = 0;
        while (i < text.size() && IsDigit(text[i])) {
            v = v * 10 + (text[i] - '0');
            ++i;
        }
        if (i == text.size()) {
            return {v, true};
        }
    }
    IntField r;
    std::size_t pos = 0;
    r.value = ReadLong(text, pos, text.size(), r.ok);
    return r;
}

template <class Char>
IntField ReadInt(const Fields<Char>& f, std::size_t k) {
    return ReadInt(f[k], f.Room(k));
}

int Or(const IntField& f, int fallback) {
    return f.ok ? static_cast<int>(f.value) : fallback;
}

template <class Char>
int HexDigit(Text<Char> text) {
    if (text.size() != 1) {
        return -1;
    }
    const Char c = text[0];
    if (IsDigit(c)) {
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

// Whether the last field after whole blocks is a signal ID: one hexadecimal
// digit, or empty (no signal named, as a trailing comma leaves it).
template <class Char>
bool IsSignalField(Text<Char> text) {
    return text.empty() || HexDigit(text) >= 0;
}

// Both GSV records from one reading of each field; count: the fields of
// the line, its name included. With systemField (Quectel's $PQGSV) the last
// field is the system ID, the one before it the signal ID.
template <class Char>
void FillBothGsv(const Fields<Char>& f, int count, GsvInfo* info, GnssGsvInfo& gnss,
                 bool systemField = false) {
    const IntField total = ReadInt(f, 1);
    const IntField number = ReadInt(f, 2);
    const IntField inView = ReadInt(f, 3);
    if (info) {
        info->numMessages = Low8(total.value);
        info->messageNumber = Low8(number.value);
        info->satellitesInView = Low8(inView.value);
    }
    gnss.numMessages = Or(total, 0);
    gnss.messageNumber = Or(number, 0);
    gnss.satellitesInView = Or(inView, 0);
    if (systemField && count > 4) {
        const int system = HexDigit(f[static_cast<std::size_t>(count - 1)]);
        gnss.systemId = system < 0 ? 0 : system;
        --count;
    }
    const int after = count - 4;  // fields after the three of the header
    const bool hasSignal = after > 0 && after % 4 == 1 &&
                           IsSignalField(f[static_cast<std::size_t>(count - 1)]);
    const int satelliteFields = hasSignal ? after - 1 : after;
    gnss.count = satelliteFields <= 0 ? 0 : std::min(4, (satelliteFields + 3) / 4);
    // The GPS record takes all four blocks (absent fields read as empty),
    // but not the signal ID as the number of a satellite.
    const std::size_t blocks = info ? 4 : static_cast<std::size_t>(gnss.count);
    const std::size_t signalField = hasSignal ? static_cast<std::size_t>(count - 1) : 0;
    for (std::size_t m = 0; m < blocks; ++m) {
        const std::size_t at = 4 + 4 * m;
        const IntField prn = at == signalField ? IntField{} : ReadInt(f, at);
        const IntField elevation = ReadInt(f, at + 1);
        const IntField azimuth = ReadInt(f, at + 2);
        const IntField snr = ReadInt(f, at + 3);
        if (info) {
            GsvSatellite& sat = info->sat[m];
            sat.prn = Low8(prn.value);
            sat.elevation = Low16(elevation.value);
            sat.azimuth = Low16(azimuth.value);
            sat.snr = Low16(snr.value);
        }
        if (static_cast<int>(m) < gnss.count) {
            GnssGsvInfo::Satellite& s = gnss.sat[m];
            s.number = Or(prn, 0);
            s.elevation = Or(elevation, -1);
            s.azimuth = Or(azimuth, -1);
            s.snr = Or(snr, -1);
        }
    }
    if (hasSignal) {
        const int digit = HexDigit(f[static_cast<std::size_t>(count - 1)]);
        gnss.signalId = digit < 0 ? GnssGsvInfo::kEmptySignalId : digit;
    } else {
        gnss.signalId = GnssGsvInfo::kNoSignalId;
    }
}

// The GSA records from one reading of each field: gnss always, info only
// when want lets it (another system's GSA needs no GPS record nor DOPs).
template <class Char>
void FillBothGsa(const Fields<Char>& f, int count, GsaInfo& info, GnssGsaInfo& gnss,
                 GsaFilter want) {
    const IntField fixMode = ReadInt(f, 2);
    long prn[12];  // each set below
    gnss.fixMode = Or(fixMode, 0);
    for (std::size_t i = 0; i < 12; ++i) {
        const IntField number = ReadInt(f, 3 + i);
        prn[i] = number.value;
        gnss.number[i] = Or(number, 0);
    }
    // One hexadecimal digit; some receivers put a fourth DOP there ("1.2").
    gnss.systemId = count >= 19 ? std::max(0, HexDigit(f[18])) : 0;
    if (want && !want(gnss)) {
        return;
    }
    info.mode = ToChar(f[1]);
    info.fixMode = Low8(fixMode.value);
    for (std::size_t i = 0; i < 12; ++i) {
        info.prn[i] = Low8(prn[i]);
    }
    info.pdop = static_cast<float>(ToReal(f[15]));
    info.hdop = static_cast<float>(ToReal(f[16]));
    info.vdop = static_cast<float>(ToReal(f[17]));
}

template <class Char>
void FillGnssRmc(const Fields<Char>& f, GnssRmcInfo& info) {
    const Text<Char> time = f[1];
    bool digits = time.size() >= 6;
    for (std::size_t i = 0; digits && i < 6; ++i) {
        digits = IsDigit(time[i]);
    }
    if (digits) {
        char text[10] = {};
        for (std::size_t i = 0; i < 6; ++i) {
            text[i] = static_cast<char>(time[i]);
        }
        text[6] = '.';
        const bool fraction = time.size() > 6 && time[6] == '.';
        for (std::size_t i = 0; i < 2; ++i) {
            const std::size_t at = 7 + i;
            text[7 + i] = fraction && at < time.size() && IsDigit(time[at])
                              ? static_cast<char>(time[at])
                              : '0';
        }
        info.time.assign(text, 9);
    }
    info.navStatus = ToChar(f[13]);
}

template <class Char>
bool DecodeGsaText(Text<Char> line, GsaInfo& info, GnssGsaInfo& gnss, IMessageSink* messages,
                   GsaFilter want) {
    info = GsaInfo{};
    gnss = GnssGsaInfo{};
    Fields<Char> f;
    int count = 0;
    if (!SplitFields(line, f, messages, kFieldCount, &count)) {
        return false;
    }
    FillBothGsa(f, count, info, gnss, want);
    return true;
}

template <class Char>
bool DecodeGsvText(Text<Char> line, GsvInfo* info, GnssGsvInfo& gnss, IMessageSink* messages,
                   bool systemField = false) {
    if (info) {
        *info = GsvInfo{};
    }
    gnss = GnssGsvInfo{};
    Fields<Char> f;
    int count = 0;
    if (!SplitFields(line, f, messages, systemField ? kQuectelGsvFieldCount : kGsvFieldCount,
                     &count)) {
        return false;
    }
    FillBothGsv(f, count, info, gnss, systemField);
    return true;
}

template <class Char>
bool DecodeRmcText(Text<Char> line, RmcInfo& info, GnssRmcInfo& gnss, IMessageSink* messages) {
    info = RmcInfo{};
    gnss.time.clear();
    gnss.navStatus = 0;
    Fields<Char> f;
    if (!SplitFields(line, f, messages)) {
        return false;
    }
    FillRmc(f, info);
    FillGnssRmc(f, gnss);
    return true;
}

template <class Char>
int GsvMessageNumber(Text<Char> line) {
    if (line.size() < 10) {
        return 0;
    }
    // One character read as an integer: a digit, or nothing to read.
    return IsDigit(line[9]) ? line[9] - '0' : 0;
}

}  // namespace

void ParseGsa(std::u16string_view line, GsaInfo& info, IMessageSink* messages) {
    info = GsaInfo{};
    Fields<char16_t> f;
    if (SplitFields(line, f, messages)) {
        FillGsa(f, info);
    }
}

void ParseGsv(std::u16string_view line, GsvInfo& info, IMessageSink* messages) {
    info = GsvInfo{};
    Fields<char16_t> f;
    int count = 0;
    if (SplitFields(line, f, messages, kGsvFieldCount, &count)) {
        // A last field after whole satellite blocks that is one hexadecimal
        // digit is the signal ID of NMEA 4.10, not the number of a satellite.
        if (count > 4 && (count - 4) % 4 == 1 &&
            HexDigit(f[static_cast<std::size_t>(count - 1)]) >= 0) {
            f.ClearLast();
        }
        FillGsv(f, info);
    }
}

void ParseRmc(std::u16string_view line, RmcInfo& info, IMessageSink* messages) {
    info = RmcInfo{};
    Fields<char16_t> f;
    if (SplitFields(line, f, messages)) {
        FillRmc(f, info);
    }
}

bool DecodeGsa(std::u16string_view line, GsaInfo& info, GnssGsaInfo& gnss,
               IMessageSink* messages, GsaFilter want) {
    return DecodeGsaText(line, info, gnss, messages, want);
}
bool DecodeGsa(std::string_view line, GsaInfo& info, GnssGsaInfo& gnss, IMessageSink* messages,
               GsaFilter want) {
    return DecodeGsaText(line, info, gnss, messages, want);
}

bool DecodeGsv(std::u16string_view line, GsvInfo* info, GnssGsvInfo& gnss,
               IMessageSink* messages) {
    return DecodeGsvText(line, info, gnss, messages);
}
bool DecodeGsv(std::string_view line, GsvInfo* info, GnssGsvInfo& gnss, IMessageSink* messages) {
    return DecodeGsvText(line, info, gnss, messages);
}

bool DecodeQuectelGsv(std::u16string_view line, GnssGsvInfo& gnss) {
    return DecodeGsvText(line, nullptr, gnss, nullptr, true);
}
bool DecodeQuectelGsv(std::string_view line, GnssGsvInfo& gnss) {
    return DecodeGsvText(line, nullptr, gnss, nullptr, true);
}

bool DecodeRmc(std::u16string_view line, RmcInfo& info, GnssRmcInfo& gnss,
               IMessageSink* messages) {
    return DecodeRmcText(line, info, gnss, messages);
}
bool DecodeRmc(std::string_view line, RmcInfo& info, GnssRmcInfo& gnss, IMessageSink* messages) {
    return DecodeRmcText(line, info, gnss, messages);
}

bool CheckGsvFields(std::u16string_view line, IMessageSink* messages) {
    Fields<char16_t> f;
    return SplitFields(line, f, messages, kGsvFieldCount);
}
bool CheckGsvFields(std::string_view line, IMessageSink* messages) {
    return CheckFields(line, messages, kGsvFieldCount);
}

bool CheckFields(std::string_view line, IMessageSink* messages, int maxFields) {
    int count = 0;
    std::string_view last;
    return CountFields(line, messages, maxFields, count, last);
}

bool DecodeGsvSignal(std::string_view line, GnssGsvInfo& gnss, IMessageSink* messages) {
    int count = 0;
    std::string_view last;
    if (!CountFields(line, messages, kGsvFieldCount, count, last)) {
        gnss.signalId = GnssGsvInfo{}.signalId;
        return false;
    }
    // As FillBothGsv reads the last field.
    const int after = count - 4;
    if (after > 0 && after % 4 == 1 && IsSignalField(last)) {
        const int digit = HexDigit(last);
        gnss.signalId = digit < 0 ? GnssGsvInfo::kEmptySignalId : digit;
    } else {
        gnss.signalId = GnssGsvInfo::kNoSignalId;
    }
    return true;
}

bool DecodeGsaSystem(std::string_view line, GnssGsaInfo& gnss, IMessageSink* messages) {
    gnss = GnssGsaInfo{};
    Fields<char> f;
    int count = 0;
    if (!SplitFields(line, f, messages, kFieldCount, &count)) {
        return false;
    }
    for (std::size_t i = 0; i < 12; ++i) {
        gnss.number[i] = Or(ReadInt(f, 3 + i), 0);
        if (gnss.number[i] != 0) {
            break;
        }
    }
    gnss.systemId = count >= 19 ? std::max(0, HexDigit(f[18])) : 0;
    return true;
}

bool DecodeRmcFix(std::string_view line, RmcInfo& info, GnssRmcInfo& gnss,
                  IMessageSink* messages) {
    info = RmcInfo{};
    gnss.time.clear();
    gnss.navStatus = 0;
    Fields<char> f;
    if (!SplitFields(line, f, messages)) {
        return false;
    }
    // As FillRmc and FillGnssRmc fill them.
    info.status = ToChar(f[2]);
    if (f[3].size() >= 4) {
        info.latitude = Degrees(f[3], 2);
    }
    if (f[5].size() >= 5) {
        info.longitude = Degrees(f[5], 3);
    }
    FillGnssRmc(f, gnss);
    return true;
}

int GetGsvMessageNumber(std::u16string_view line) {
    return GsvMessageNumber(line);
}
int GetGsvMessageNumber(std::string_view line) {
    return GsvMessageNumber(line);
}
