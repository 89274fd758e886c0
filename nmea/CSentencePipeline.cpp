#include "nmea/CSentencePipeline.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string_view>
#include <type_traits>

#include "nmea/SentenceDecoders.h"
#include "ubx/UbxTime.h"

namespace {

using Action = CSentencePipeline::Action;

// The sentence types the monitor knows, searched in this order; the first
// text found in a line decides what is done with it.

struct SentenceType {
    std::u16string_view text;
    Action action;
};

constexpr SentenceType kSentenceTypes[] = {
    {u"$GPGGA", Action::None},            // fix data: shown raw only
    {u"$GPGLL", Action::None},            // geographic position: raw only
    {u"$GPGSA", Action::Gsa},             // DOP and active satellites: both pages
    {u"$GPGSV", Action::Gsv},             // satellites in view, messages 1 to 3: both pages
    {u"$GPMSS", Action::None},            // beacon receiver status: raw only
    {u"$GPRMC", Action::Rmc},             // recommended minimum: Satellite page and TTFF
    {u"$GPVTG", Action::None},            // course and speed: raw only
    {u"$GPZDA", Action::None},            // date and time: raw only
    {u"$PSRFTXTZORV Ver", Action::None},  // the receiver's version text: raw only
};

using Kind = CSentencePipeline::Kind;

// The sentence types decoded for every talker besides GP; the talkers are
// those of TalkerOf (GnssNumbering).
struct TalkerType {
    std::u16string_view type;
    Action action;
};

constexpr TalkerType kTalkerTypes[] = {
    {u"GSA", Action::Gsa},  // DOP and active satellites: the sky's used set
    {u"GSV", Action::Gsv},  // satellites in view: the sky
    {u"RMC", Action::Rmc},  // recommended minimum: Satellite page and TTFF
};

// A character of a line of text as 16 bits.
char16_t Wide(char16_t c) {
    return c;
}

// The sentence "$" + talker + type at the start of text, if it is one of the
// talkers and types decoded.
template <class Char>
Kind FindTalkerType(std::basic_string_view<Char> text) {
    if (text.size() < 6 || text[0] != '$') {
        return {};
    }
    // The type first: most lines are of other types, whatever their talker.
    for (const TalkerType& t : kTalkerTypes) {
        if (Wide(text[3]) == t.type[0] && Wide(text[4]) == t.type[1] &&
            Wide(text[5]) == t.type[2]) {
            const std::optional<GnssTalker> talker = TalkerOf(Wide(text[1]), Wide(text[2]));
            if (!talker) {
                // Quectel's GSV and GSA with a system ID, beside the standard ones.
                if (Wide(text[1]) == u'P' && Wide(text[2]) == u'Q' && t.action != Action::Rmc) {
                    return {t.action, GnssTalker::kGps, true};
                }
                return {};
            }
            return {t.action, *talker};
        }
    }
    return {};
}

// The first text of the table found anywhere in the line decides; a line
// that holds none of them may still hold a sentence of another talker.
Kind FindAction(std::u16string_view line) {
    for (const SentenceType& type : kSentenceTypes) {
        if (line.find(type.text) != std::u16string_view::npos) {
            return {type.action, GnssTalker::kGps};
        }
    }
    for (std::size_t at = line.find(u'$'); at != std::u16string_view::npos;
         at = line.find(u'$', at + 1)) {
        const Kind kind = FindTalkerType<char16_t>(line.substr(at));
        if (kind.action != Action::None) {
            return kind;
        }
    }
    return {};
}

// A line from the framing holds at most one "$", and only as its first
// character: there is the only place where a text can stand. The rows of the
// table that decode something are "$GP" with GSA, GSV and RMC, which the
// talker table gives as well; every other row does nothing, as a line that
// matches no row.
Kind FindFramedAction(std::string_view line) {
    // As FindTalkerType reads it, by the three letters of the type at once.
    if (line.size() < 6 || line[0] != '$') {
        return {};
    }
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(line[k]); };
    Action action = Action::None;
    switch (byte(3) << 16 | byte(4) << 8 | byte(5)) {
        case 'G' << 16 | 'S' << 8 | 'A':
            action = Action::Gsa;
            break;
        case 'G' << 16 | 'S' << 8 | 'V':
            action = Action::Gsv;
            break;
        case 'R' << 16 | 'M' << 8 | 'C':
            action = Action::Rmc;
            break;
        default:
            return {};
    }
    if (byte(1) == 'G' && byte(2) == 'P') {
        return {action, GnssTalker::kGps};  // the first talker of all
    }
    const std::optional<GnssTalker> talker = TalkerOf(byte(1), byte(2));
    if (!talker) {
        // Quectel's GSV and GSA with a system ID, beside the standard ones.
        if (byte(1) == 'P' && byte(2) == 'Q' && action != Action::Rmc) {
            return {action, GnssTalker::kGps, true};
        }
        return {};
    }
    return {action, *talker};
}

// A $GNGSA the GPS-only pages can show: of the GPS system by its ID, or
// without one and with a GPS number first, or with no number at all.
bool IsGpsGsa(const GnssGsaInfo& gsa) {
    if (gsa.systemId != 0) {
        return gsa.systemId == 1;
    }
    for (const int number : gsa.number) {
        if (number != 0) {
            return number >= 1 && number <= 32;
        }
    }
    return true;
}

// The L1 C/A signal, or a GSV that names no signal (no field, or an empty one).
bool IsPrimarySignal(int signalId) {
    return signalId == GnssGsvInfo::kNoSignalId || signalId == GnssGsvInfo::kEmptySignalId ||
           signalId == 0 || signalId == 1;
}

// The two checksum characters read as "%02x" reads them: blanks skipped, an
// optional sign, then hexadecimal digits; 0 when none can be read.
constexpr int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    const char16_t lower = c | 0x20;
    return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

[[gnu::noinline]] unsigned ReadHexSlowly(char16_t first, char16_t second) {
    const char16_t text[2] = {first, second};
    std::size_t i = 0;
    while (i < 2 && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) {
        ++i;
    }
    const std::size_t end = 2;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    unsigned value = 0;
    for (; i < end; ++i) {
        const char16_t c = text[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return negative ? 0u - value : value;
}

// A line's ending is its line feed (past the first character) with the
// carriage returns right before it, however many: some receivers end their
// sentences with CR CR LF. A carriage return anywhere else past the first
// character counts as one. This is the run of carriage returns right before
// position end (the line feed, or the line's end when it has none), past the
// first character.
template <class Char>
std::size_t CarriageReturnsBefore(const Char* line, std::size_t end) {
    std::size_t run = 0;
    while (end > 1 && line[end - 1] == '\r') {
        --end;
        ++run;
    }
    return run;
}

// The value of each byte as a hexadecimal digit, -1 for none.
struct HexTable {
    signed char value[256] = {};
    constexpr HexTable() {
        for (int c = 0; c < 256; ++c) {
            value[c] = static_cast<signed char>(HexDigit(static_cast<char16_t>(c)));
        }
    }
};
constexpr HexTable kHex;

unsigned ReadHex(char16_t first, char16_t second) {
    // Nearly always two digits.
    const int high = first < 256 ? kHex.value[first] : -1;
    const int low = second < 256 ? kHex.value[second] : -1;
    if (high >= 0 && low >= 0) {
        return static_cast<unsigned>(high * 16 + low);
    }
    return ReadHexSlowly(first, second);
}

#if defined(__SSE2__)
// The exclusive or of the sixteen bytes of lanes.
unsigned FoldXor(__m128i lanes) {
    lanes = _mm_xor_si128(lanes, _mm_srli_si128(lanes, 8));
    lanes = _mm_xor_si128(lanes, _mm_srli_si128(lanes, 4));
    lanes = _mm_xor_si128(lanes, _mm_srli_si128(lanes, 2));
    lanes = _mm_xor_si128(lanes, _mm_srli_si128(lanes, 1));
    return static_cast<unsigned>(_mm_cvtsi128_si32(lanes)) & 0xFF;
}

// The mask of the first k bytes of a block (k 0 to 16).
__m128i FirstBytes(std::size_t k) {
    // Sixteen bytes 0xFF and sixteen 0x00: the mask starts at 16 - k.
    alignas(16) static const std::uint8_t kFirst[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirst + 16 - k));
}
#endif

}  // namespace

void CSentencePipeline::CMessageGuard::ShowMessage(const std::u16string& text) {
    if (m_bOpen) {
        return;
    }
    m_bOpen = true;
    m_target.ShowMessage(text);
    m_bOpen = false;
}

CSentencePipeline::CSentencePipeline(ISentenceSink& sink) : m_sink(sink), m_messages(sink) {}

void CSentencePipeline::StartSums() {
    std::memset(m_sumLanes, 0, sizeof m_sumLanes);
    m_nSum = 0;
    m_nStar = kNoStar;
    m_bCrSeen = false;
    m_bLfSeen = false;
}

int CSentencePipeline::Frame(const std::uint8_t* data, int n, bool& ended) {
    // One pass that copies, looks and sums: sixteen bytes at a time are
    // copied into the line up to the first line feed, "$" or NUL among them
    // (and while the line has room for them), and summed up to the first "*"
    // of the line; such a byte, and the last bytes before the line's limit,
    // are taken one at a time.
    std::size_t i = 0;
    if (m_ubxFramer.Collecting()) {
        i = static_cast<std::size_t>(m_ubxFramer.Take(data, n));
        switch (m_ubxFramer.GetState()) {
            case CUbxFramer::State::kCollecting:
                ended = false;
                return n;
            case CUbxFramer::State::kDone:
            case CUbxFramer::State::kTooLong:
                m_bFrameEnded = true;
                ended = true;
                return static_cast<int>(i);
            case CUbxFramer::State::kNotAFrame:
            case CUbxFramer::State::kIdle:
                m_ubxFramer.Reset();
                AppendToLine(0xB5);
                if (m_nLineLength >= kMaxLineLength) {
                    ended = true;
                    return static_cast<int>(i);
                }
                break;
        }
    }
    std::size_t length = m_nLineLength;
    std::size_t star = m_nStar;
    const std::size_t count = static_cast<std::size_t>(n);
#if defined(__SSE2__)
    const auto firstBytes = FirstBytes;
    __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(m_sumLanes));
    __m128i crs = _mm_setzero_si128();
    // The bytes of a block before its first special byte (taken is their
    // number, first their mask): summed up to the line's first "*".
    auto sumTaken = [&](__m128i bytes, std::size_t taken, __m128i first) {
        if (star != kNoStar) {
            return;
        }
        const unsigned stars =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('*')))) &
            ((1u << taken) - 1);
        if (stars == 0) {
            sum = _mm_xor_si128(sum, _mm_and_si128(bytes, first));
        } else {
            const std::size_t at = static_cast<std::size_t>(__builtin_ctz(stars));
            sum = _mm_xor_si128(sum, _mm_and_si128(bytes, firstBytes(at)));
            star = length + at;
        }
    };
#endif
    auto finish = [&](bool lineEnded) {
#if defined(__SSE2__)
        _mm_store_si128(reinterpret_cast<__m128i*>(m_sumLanes), sum);
        m_bCrSeen = m_bCrSeen || _mm_movemask_epi8(crs) != 0;
#endif
        m_nLineLength = length;
        m_nStar = star;
        ended = lineEnded;
    };
    while (i < count) {
#if defined(__SSE2__)
        // A line's "$" (where nearly every call starts) is taken at once.
        if (i + 16 <= count && length + 16 <= kMaxLineLength && data[i] != '$') {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('$'))),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xB5)))));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            // Copied whole; only the bytes before the first special one count.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_pLine + length), bytes);
            const __m128i crsHere = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
            if (mask == 0) {
                // The common case, on its own so that the next block's place
                // does not wait for this one's mask.
                sumTaken(bytes, 16, firstBytes(16));
                crs = _mm_or_si128(crs, crsHere);
                length += 16;
                i += 16;
                if (length >= kMaxLineLength) {
                    finish(true);
                    return static_cast<int>(i);
                }
                continue;
            }
            const std::size_t plain = static_cast<std::size_t>(__builtin_ctz(mask));
            const __m128i first = firstBytes(plain);
            sumTaken(bytes, plain, first);
            crs = _mm_or_si128(crs, _mm_and_si128(crsHere, first));
            length += plain;
            i += plain;
        }
#endif
        const std::uint8_t b = data[i++];
        if (b == 0) {
            continue;
        }
        if (b == 0xB5 && (length == 0 || m_pLine[0] != '$')) {
            // Outside an NMEA line: perhaps a UBX frame.
            m_ubxFramer.Start();
            finish(false);
            return static_cast<int>(i);
        }
        if (b == '$') {
            length = 0;
            StartSums();
            star = kNoStar;
#if defined(__SSE2__)
            sum = _mm_setzero_si128();
            crs = _mm_setzero_si128();
#endif
        }
        if (length >= kMaxLineLength) {
            // Only a call nested in the hand-on of a line at its limit finds
            // the line full: the line is handed on as it stands, and this
            // byte, not yet taken, starts the next.
            --i;
            finish(true);
            return static_cast<int>(i);
        }
        if (star == kNoStar) {
            if (b == '*') {
                star = length;
            } else {
                m_nSum ^= b;
            }
        }
        m_bCrSeen = m_bCrSeen || b == '\r';
        m_bLfSeen = m_bLfSeen || b == '\n';
        m_pLine[length++] = static_cast<char>(b);
        if (b == '\n' || length >= kMaxLineLength) {
            finish(true);
            return static_cast<int>(i);
        }
    }
    finish(false);
    return n;
}

int CSentencePipeline::FrameWhole(const std::uint8_t* data, int n, bool& ok) {
#if defined(__SSE2__)
    // Thirty-two bytes at a time, then sixteen, read where they stand, up to
    // the first line feed, "$" or NUL past the first byte, with the
    // exclusive or of them all and where the first "*" stands; the bytes
    // from that "*" on are taken out of the sum at the end. The piece's last
    // bytes short of a block are read as its last sixteen, those seen
    // already dropped. A line whose end is not in the piece is left to
    // Frame, as is a piece of fewer than sixteen bytes.
    const std::size_t limit = std::min(static_cast<std::size_t>(n), kMaxLineLength);
    if (limit < 16) {
        return 0;
    }
    const auto specials = [](__m128i bytes) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('$'))),
                         _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
    };
    const auto stars = [](__m128i bytes) {
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('*'))));
    };
    __m128i sum = _mm_setzero_si128();
    std::size_t star = kNoStar;
    // The line ends at its special byte at end: a line feed, or the line is
    // left to Frame.
    const auto line = [&](std::size_t end) {
        if (data[end] != '\n') {
            return 0;
        }
        const std::size_t length = end + 1;
        // As FramedChecksumOk reads a line with "$" first and its only line
        // feed last: two characters after the "*" and before the ending,
        // which is the line feed with the carriage returns right before it,
        // or one carriage return anywhere else.
        ok = false;
        if (star != kNoStar && length >= star + 3) {
            const std::size_t ending = length - star - 3;
            std::size_t returns = CarriageReturnsBefore(data, end);
            if (returns == 0 && std::memchr(data, '\r', end) != nullptr) {
                returns = 1;
            }
            if (1 + returns == ending) {
                unsigned x = FoldXor(sum) ^ '$';
                for (std::size_t k = star; k < end; ++k) {
                    x ^= data[k];
                }
                ok = x == ReadHex(data[star + 1], data[star + 2]);
            }
        }
        return static_cast<int>(length);
    };
    unsigned own = ~1u;  // the line's own "$" is the first byte
    std::size_t i = 0;
    for (; i + 32 <= limit; i += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
        const unsigned special = (specials(low) | specials(high) << 16) & own;
        own = ~0u;
        const unsigned taken = special == 0 ? 32 : static_cast<unsigned>(__builtin_ctz(special));
        if (star == kNoStar) {
            const unsigned found = (stars(low) | stars(high) << 16) &
                                   (taken == 32 ? ~0u : (1u << taken) - 1);
            if (found != 0) {
                star = i + static_cast<std::size_t>(__builtin_ctz(found));
            }
        }
        if (special == 0) {
            sum = _mm_xor_si128(sum, _mm_xor_si128(low, high));
            continue;
        }
        sum = _mm_xor_si128(sum, _mm_and_si128(low, FirstBytes(std::min(taken, 16u))));
        sum = _mm_xor_si128(sum, _mm_and_si128(high, FirstBytes(taken > 16 ? taken - 16 : 0)));
        return line(i + taken);
    }
    for (; i < limit; i += 16) {
        const std::size_t at = std::min(i, limit - 16);
        const unsigned seen = static_cast<unsigned>(i - at);  // 0 but in a last short block
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const unsigned special = (specials(bytes) & own) >> seen;
        own = ~0u;
        // The block's bytes in the line: up to the special byte, if any.
        const unsigned taken =
            special == 0 ? 16 - seen : static_cast<unsigned>(__builtin_ctz(special));
        if (star == kNoStar) {
            const unsigned found = (stars(bytes) >> seen) & ((1u << taken) - 1);
            if (found != 0) {
                star = i + static_cast<std::size_t>(__builtin_ctz(found));
            }
        }
        sum = _mm_xor_si128(
            sum, _mm_and_si128(bytes, _mm_andnot_si128(FirstBytes(seen), FirstBytes(seen + taken))));
        if (special != 0) {
            return line(i + taken);
        }
    }
#else
    (void)data;
    (void)n;
    (void)ok;
#endif
    return 0;
}

void CSentencePipeline::HandOnWhole(const std::string_view& line, const bool ok) {
    ++m_nDepth;
    Dispatch(line, FindFramedAction(line), ok);
    --m_nDepth;
    // What a nested call began of a line meanwhile is dropped, as
    // EndFramedLine drops it.
    if (m_pLine != m_strLine || m_nLineLength != 0) {
        m_pLine = m_strLine;
        m_nLineLength = 0;
        StartSums();
    }
}

bool CSentencePipeline::FramedChecksumOk() const {
    // As VerifyChecksum reads the line.
    const std::size_t size = m_nLineLength;
    if (size == 0 || m_nStar == kNoStar || m_nStar == 0) {
        return false;
    }
    const long ending = static_cast<long>(size) - static_cast<long>(m_nStar) - 3;
    if (ending < 0) {
        return false;
    }
    const char16_t first = static_cast<unsigned char>(m_pLine[0]);
    // The line ends at its only line feed, if it has one.
    const std::size_t lf = m_bLfSeen && first != u'\n' ? 1 : 0;
    const std::size_t cr = m_bCrSeen && first != u'\r' ? 1 : 0;
    if (lf + std::max(cr, CarriageReturnsBefore(m_pLine, size - lf)) !=
        static_cast<std::size_t>(ending)) {
        return false;
    }
    unsigned x = m_nSum ^ first;  // the sums hold the first character too
#if defined(__SSE2__)
    x ^= FoldXor(_mm_load_si128(reinterpret_cast<const __m128i*>(m_sumLanes)));
#else
    for (const std::uint8_t lane : m_sumLanes) {
        x ^= lane;
    }
#endif
    return x == ReadHex(static_cast<unsigned char>(m_pLine[m_nStar + 1]),
                        static_cast<unsigned char>(m_pLine[m_nStar + 2]));
}

namespace {

bool IsSatelliteMessage(std::uint8_t messageClass, std::uint8_t id) {
    return messageClass == ubx::kClassNav &&
           (id == ubx::kNavSat || id == ubx::kNavSvInfo || id == ubx::kNavSig);
}

}  // namespace

void CSentencePipeline::AppendToLine(std::uint8_t b) {
    // As Frame takes an ordinary byte.
    if (m_nStar == kNoStar) {
        if (b == '*') {
            m_nStar = m_nLineLength;
        } else {
            m_nSum ^= b;
        }
    }
    m_pLine[m_nLineLength++] = static_cast<char>(b);
}

void CSentencePipeline::EndFrame() {
    m_bFrameEnded = false;
    // Bytes before the frame that no line feed ended are dropped, as before a "$".
    m_nLineLength = 0;
    StartSums();
    if (m_bSkyWanted) {
        m_sky.OnOtherLine();
    }
    const bool ok = m_ubxFramer.GetState() == CUbxFramer::State::kDone && m_ubxFramer.ChecksumOk();
    unsigned change = CUbxDecoder::kNothing;
    if (ok) {
        change = m_ubx.OnFrame(m_ubxFramer.Class(), m_ubxFramer.Id(), m_ubxFramer.Payload());
        if (IsSatelliteMessage(m_ubxFramer.Class(), m_ubxFramer.Id()) && m_bSkyWanted &&
            m_ubx.Totals().damaged == m_nUbxDamaged) {
            // A satellite message: the sky is UBX's while they come.
            if (!m_bUbxSky && !(change & CUbxDecoder::kSky) &&
                (m_ubx.Sky().satellites != m_sky.Sky().satellites ||
                 m_ubx.Sky().fixMode != m_sky.Sky().fixMode)) {
                change |= CUbxDecoder::kSky;  // NMEA's sky was shown: UBX's takes over
            }
            m_bUbxSky = true;
            m_nUbxSkyAt = m_sky.NowMs();
        }
        m_nUbxDamaged = m_ubx.Totals().damaged;
        if (change & CUbxDecoder::kEpoch) {
            OnUbxEpoch(m_ubx.Fix());
        }
        if ((change & CUbxDecoder::kSky) && m_bUbxSky && m_bSkyWanted) {
            if (!NmeaActive()) {
                UbxGpsRecords();
            }
            m_sink.UpdateSky(m_ubx.Sky());
        }
        if (change != CUbxDecoder::kNothing) {
            m_sink.UpdateUbx(m_ubx, change);
        }
    } else {
        ++m_nUbxBadFrames;
    }
    m_bLastChecksumOk = ok;
    m_bLastUbx = true;
    m_lastTalker = GnssTalker::kGps;
    m_sink.AppendUbxFrame(m_ubxFramer.Frame(), ok);
    m_ubxFramer.Reset();
}

void CSentencePipeline::UbxGpsRecords() {
    // The GPS satellites of the UBX sky as the GPS pages' records: the first
    // twelve in three GSV slots, the used ones in the GSA list.
    std::vector<const SkySatellite*> gps;
    for (const SkySatellite& s : m_ubx.Sky().satellites) {
        if (s.system == GnssSystem::kGps && gps.size() < 12) {
            gps.push_back(&s);
        }
    }
    const std::uint8_t messages = static_cast<std::uint8_t>((gps.size() + 3) / 4);
    for (std::size_t k = 0; k < 3; ++k) {
        GsvInfo& slot = m_gsvInfo[k];
        slot = GsvInfo{};
        if (k < messages) {
            slot.numMessages = messages;
            slot.messageNumber = static_cast<std::uint8_t>(k + 1);
            slot.satellitesInView = static_cast<std::uint8_t>(gps.size());
            for (std::size_t i = 0; i < 4 && 4 * k + i < gps.size(); ++i) {
                const SkySatellite& s = *gps[4 * k + i];
                GsvSatellite& out = slot.sat[i];
                out.prn = static_cast<std::uint8_t>(s.prn);
                out.elevation = static_cast<std::uint16_t>(s.elevation < 0 ? 0 : s.elevation);
                out.azimuth = static_cast<std::uint16_t>(s.azimuth < 0 ? 0 : s.azimuth);
                out.snr = static_cast<std::uint16_t>(s.snr.empty() || s.snr[0].snr < 0 ? 0 : s.snr[0].snr);
            }
        }
        m_sink.SignalUpdateGsv(slot);
        m_sink.SatelliteUpdateGsv(slot);
    }
    std::size_t n = 0;
    for (std::uint8_t& prn : m_gsaInfo.prn) {
        prn = 0;
    }
    for (const SkySatellite* s : gps) {
        if (s->used && n < 12) {
            m_gsaInfo.prn[n++] = static_cast<std::uint8_t>(s->prn);
        }
    }
}

void CSentencePipeline::OnUbxEpoch(const UbxFix& fix) {
    // The epoch as the GPS records of the Satellite page.
    RmcInfo rmc = m_rmcInfo;
    if (fix.hasTime) {
        const std::int64_t inDay = ((fix.utcMs % 86400000) + 86400000) % 86400000;
        rmc.hour = static_cast<std::uint8_t>(inDay / 3600000);
        rmc.minute = static_cast<std::uint8_t>(inDay / 60000 % 60);
        rmc.second = static_cast<float>(inDay % 60000) / 1000.0f;
    }
    if (fix.hasDate) {
        int year = 0, month = 0, day = 0;
        CivilFromDays((fix.utcMs - (((fix.utcMs % 86400000) + 86400000) % 86400000)) / 86400000,
                      year, month, day);
        rmc.year = static_cast<std::uint16_t>(year % 100);
        rmc.month = static_cast<std::uint8_t>(month);
        rmc.day = static_cast<std::uint8_t>(day);
    }
    rmc.status = fix.valid ? 'A' : 'V';
    if (fix.mode >= 2) {
        rmc.latitude = std::fabs(fix.latitude);
        rmc.latitudeHemisphere = fix.latitude < 0 ? 'S' : 'N';
        rmc.longitude = std::fabs(fix.longitude);
        rmc.longitudeHemisphere = fix.longitude < 0 ? 'W' : 'E';
    }
    const bool rmcInCharge = NmeaActive();
    if (!rmcInCharge) {
        m_rmcInfo = rmc;
        m_sink.SatelliteUpdateRmc(m_rmcInfo);
        m_gsaInfo.fixMode = static_cast<std::uint8_t>(fix.mode);
        m_gsaInfo.hdop = std::isnan(fix.hdop) ? 0.0f : static_cast<float>(fix.hdop);
        m_gsaInfo.pdop = std::isnan(fix.pdop) ? 0.0f : static_cast<float>(fix.pdop);
        m_gsaInfo.vdop = std::isnan(fix.vdop) ? 0.0f : static_cast<float>(fix.vdop);
        m_sink.SignalUpdateGsa(m_gsaInfo);
        m_sink.SatelliteUpdateGsa(m_gsaInfo);
    }
    if (m_bSkyWanted && m_bUbxSky && m_sky.NowMs() - m_nUbxSkyAt > CSkyTracker::kExpiryMs) {
        m_bUbxSky = false;  // the UBX satellites stopped: NMEA's sky again
        if (m_sky.Sky().satellites != m_ubx.Sky().satellites ||
            m_sky.Sky().fixMode != m_ubx.Sky().fixMode) {
            m_sink.UpdateSky(m_sky.Sky());
        }
    }
    // The TTFF: an RMC counts while RMC sentences come; without, the epoch does.
    if (rmcInCharge) {
        ++m_nUbxEpochsSinceRmc;
        return;
    }
    if (m_bFixed) {
        return;
    }
    m_bTtffCounted = true;
    m_ttffTime.clear();
    m_ttffTalkers = kUbxTalkerBit;
    m_sink.AdvanceTtff();
    if (fix.valid && fix.latitude != 0.0 && fix.longitude != 0.0) {
        m_bFixed = true;
    }
}

void CSentencePipeline::EndLine() {
    if (m_bFrameEnded) {
        EndFrame();
        return;
    }
    EndFramedLine(FramedChecksumOk());
}

void CSentencePipeline::EndFramedLine(const bool ok) {
    // The line is handed on where it stands. A message box it shows may let
    // OnGpsData run again: that nested call continues the line in the second
    // buffer (KeepOuterLine), and what it builds is dropped when the outer
    // hand-on returns. A line a nested call ends is handed on as a copy.
    if (m_nDepth == 0) {
        const std::string_view line(m_pLine, m_nLineLength);
        ++m_nDepth;
        Dispatch(line, FindFramedAction(line), ok);
        --m_nDepth;
        m_pLine = m_strLine;
    } else {
        const std::string copy(m_pLine, m_nLineLength);
        const std::string_view line(copy);
        ++m_nDepth;
        Dispatch(line, FindFramedAction(line), ok);
        --m_nDepth;
    }
    m_nLineLength = 0;
    StartSums();
}

void CSentencePipeline::HandleSentence(std::u16string line) {
    Dispatch(line, FindAction(line), VerifyChecksum(line));
}

namespace {

// The line last, to the sink: the framing's bytes as they are, a line of text as text.
void HandOn(ISentenceSink& sink, std::string_view line) {
    sink.AppendLine(line);
}
void HandOn(ISentenceSink& sink, const std::u16string& line) {
    sink.AppendText(line);
}

}  // namespace

template <class Text, class Records, class Info, class Gnss, class Decode>
bool CSentencePipeline::DecodeRepeated(const Text& line, CRepeatedLine<Records>& last, Info& info,
                                       Gnss& gnss, Decode decode) {
    if constexpr (std::is_same_v<Text, std::string_view>) {
        if (const Records* records = last.Find(line)) {
            info = records->info;
            gnss = records->gnss;
            return true;
        }
        // Only a line accepted is kept: a refused one shows its message again.
        const bool decoded = decode();
        if (decoded) {
            last.Keep(line, Records{info, gnss});
        }
        return decoded;
    } else {
        return decode();
    }
}

template <class Text>
void CSentencePipeline::Dispatch(const Text& line, Kind kind, bool ok) {
    if (kind.action != Action::Gsa && m_bSkyWanted) {
        m_sky.OnOtherLine();
    }
    if (ok && kind.quectel) {
        DispatchQuectel(line, kind.action);
    } else if (ok) {
        switch (kind.action) {
            case Action::Gsa:
                DispatchGsa(line, kind.talker);
                break;
            case Action::Gsv:
                DispatchGsv(line, kind.talker);
                break;
            case Action::Rmc:
                DispatchRmc(line, kind.talker);
                break;
            case Action::None:
                break;
        }
    }
    if (m_bSkyWanted && m_sky.TakeChanged() && !m_bUbxSky) {
        m_sink.UpdateSky(m_sky.Sky());
    }
    m_bLastChecksumOk = ok;
    m_bLastUbx = false;
    m_lastTalker = kind.talker;
    HandOn(m_sink, line);
}

template <class Text>
void CSentencePipeline::DispatchGsa(const Text& line, const GnssTalker kindTalker) {
    GnssTalker talker = kindTalker;
    bool decoded = false;
    if constexpr (std::is_same_v<Text, std::string_view>) {
        if (CallsOnly<Text>()) {
            // Only whether a $GNGSA is of the GPS system, as below.
            if (talker == GnssTalker::kCombined) {
                DecodeGsaSystem(line, m_gnssGsa, &m_messages);
                if (IsGpsGsa(m_gnssGsa)) {
                    talker = GnssTalker::kGps;
                }
            } else {
                CheckFields(line, &m_messages);
            }
            if (talker == GnssTalker::kGps) {
                m_sink.SignalUpdateGsa(m_gsaInfo);
                m_sink.SatelliteUpdateGsa(m_gsaInfo);
            }
            return;
        }
    }
    if (talker == GnssTalker::kGps) {
        decoded = DecodeRepeated(line, m_gpsGsaLine, m_gsaInfo, m_gnssGsa, [&] {
            return DecodeGsa(line, m_gsaInfo, m_gnssGsa, &m_messages);
        });
    } else if (talker == GnssTalker::kCombined) {
        // Only a GSA of the GPS system becomes the GPS record.
        decoded = DecodeRepeated(line, m_combinedGsaLine, m_otherGsa, m_gnssGsa, [&] {
            return DecodeGsa(line, m_otherGsa, m_gnssGsa, &m_messages, IsGpsGsa);
        });
        if (IsGpsGsa(m_gnssGsa)) {
            m_gsaInfo = m_otherGsa;
            talker = GnssTalker::kGps;  // handed on as a $GPGSA is
        }
    } else {
        decoded = DecodeGsa(line, m_otherGsa, m_gnssGsa, &m_messages, [](const GnssGsaInfo&) {
            return false;
        });
    }
    if (talker == GnssTalker::kGps) {
        m_sink.SignalUpdateGsa(m_gsaInfo);
        m_sink.SatelliteUpdateGsa(m_gsaInfo);
    }
    if (decoded && m_bSkyWanted) {
        m_sky.OnGsa(kindTalker, m_gnssGsa);
    }
}

template <class Text>
void CSentencePipeline::DispatchGsv(const Text& line, GnssTalker talker) {
    const int k = GetGsvMessageNumber(line);
    if (talker == GnssTalker::kGps && k >= 1 && k <= 3) {
        if constexpr (std::is_same_v<Text, std::string_view>) {
            if (CallsOnly<Text>()) {
                // Only whether it is of the L1 signal, as below.
                DecodeGsvSignal(line, m_gnssGsv, &m_messages);
                if (IsPrimarySignal(m_gnssGsv.signalId)) {
                    m_sink.SignalUpdateGsv(m_gsvInfo[k - 1]);
                    m_sink.SatelliteUpdateGsv(m_gsvInfo[k - 1]);
                }
                return;
            }
        }
        GsvInfo& slot = m_gsvInfo[k - 1];
        const GsvInfo previous = slot;
        const bool decoded = DecodeRepeated(line, m_gpsGsvLine[k - 1], slot, m_gnssGsv, [&] {
            return DecodeGsv(line, &slot, m_gnssGsv, &m_messages);
        });
        if (IsPrimarySignal(m_gnssGsv.signalId)) {
            m_sink.SignalUpdateGsv(slot);
            m_sink.SatelliteUpdateGsv(slot);
        } else {
            slot = previous;  // a second band: the GPS slots keep L1
        }
        if (decoded && m_bSkyWanted) {
            m_sky.OnGsv(talker, m_gnssGsv);
        }
        return;
    }
    // A $GPGSV message the GPS pages do not take shows no message either.
    IMessageSink* messages = talker == GnssTalker::kGps ? nullptr : &m_messages;
    if (!m_bSkyWanted) {
        if (messages) {
            CheckGsvFields(line, messages);
        }
    } else if (DecodeSkyGsv(line, talker, k, messages)) {
        m_sky.OnGsv(talker, m_gnssGsv);
    }
}

template <class Text>
bool CSentencePipeline::DecodeSkyGsv(const Text& line, GnssTalker talker, int k,
                                     IMessageSink* messages) {
    if constexpr (std::is_same_v<Text, std::string_view>) {
        // A line decodes always alike: the same line as last time is taken
        // as it was decoded then.
        CRepeatedLine<GnssGsvInfo>& last = m_skyGsvLines[static_cast<std::size_t>(talker)][k];
        if (const GnssGsvInfo* gsv = last.Find(line)) {
            m_gnssGsv = *gsv;
            return true;
        }
        // Only a line accepted is kept: a refused one shows its message again.
        const bool decoded = DecodeGsv(line, nullptr, m_gnssGsv, messages);
        if (decoded) {
            last.Keep(line, m_gnssGsv);
        }
        return decoded;
    } else {
        return DecodeGsv(line, nullptr, m_gnssGsv, messages);
    }
}

template <class Text>
void CSentencePipeline::DispatchQuectel(const Text& line, Action action) {
    // The sky only, and never a message box for a proprietary sentence.
    if (!m_bSkyWanted) {
        return;
    }
    if (action == Action::Gsv) {
        if (DecodeQuectelGsv(line, m_gnssGsv)) {
            if (const std::optional<GnssTalker> talker = TalkerOfSystem(m_gnssGsv.systemId)) {
                m_sky.OnGsv(*talker, m_gnssGsv);
            }
        }
    } else if (action == Action::Gsa) {
        const bool decoded = DecodeGsa(line, m_otherGsa, m_gnssGsa, nullptr,
                                       [](const GnssGsaInfo&) { return false; });
        if (const std::optional<GnssTalker> talker = TalkerOfSystem(m_gnssGsa.systemId);
            decoded && talker) {
            m_sky.OnGsa(*talker, m_gnssGsa);
        }
    }
}

template <class Text>
void CSentencePipeline::DispatchRmc(const Text& line, GnssTalker talker) {
    if constexpr (std::is_same_v<Text, std::string_view>) {
        if (CallsOnly<Text>()) {
            DecodeRmcFix(line, m_rmcInfo, m_gnssRmc, &m_messages);
        } else {
            DecodeRmc(line, m_rmcInfo, m_gnssRmc, &m_messages);
        }
    } else {
        DecodeRmc(line, m_rmcInfo, m_gnssRmc, &m_messages);
    }
    m_sink.SatelliteUpdateRmc(m_rmcInfo);
    AdvanceTtffStep(talker);
    if (m_bSkyWanted) {
        m_sky.OnTime(m_gnssRmc.time);
        m_sky.Expire();
    }
}

void CSentencePipeline::AdvanceTtffStep(GnssTalker talker) {
    m_bRmcSeen = true;
    m_nUbxEpochsSinceRmc = 0;
    if (m_bFixed) {
        return;
    }
    // An epoch is counted once, however many talkers send its RMC; the same
    // talker again is a new epoch, whatever its time says.
    const unsigned bit = 1u << static_cast<unsigned>(talker);
    if (m_bTtffCounted && m_gnssRmc.time == m_ttffTime && (m_ttffTalkers & bit) == 0) {
        m_ttffTalkers |= bit;
    } else if (m_bTtffCounted && m_ttffTalkers == kUbxTalkerBit) {
        // The first RMC after UBX epochs counted them: it is of the epoch
        // last counted, and takes over the count from the next.
        m_ttffTime = m_gnssRmc.time;
        m_ttffTalkers = bit;
    } else {
        m_bTtffCounted = true;
        m_ttffTime = m_gnssRmc.time;
        m_ttffTalkers = bit;
        m_sink.AdvanceTtff();
    }
    if (m_rmcInfo.status == 'A' && m_rmcInfo.latitude != 0.0 && m_rmcInfo.longitude != 0.0) {
        m_bFixed = true;
    }
}

bool CSentencePipeline::VerifyChecksum(const std::u16string& line) {
    const std::size_t size = line.size();
    // The first "*", and the exclusive or of the characters between the first
    // character and it; on the way, whether a carriage return or a line feed
    // stands there (past the first character), so that the ending needs no
    // second look through the line.
    if (size == 0 || line[0] == u'*') {
        return false;
    }
    const char16_t* p = line.data();
    std::size_t star = 1;
    unsigned x = 0;
    bool cr = false;
    bool lf = false;
#if defined(__SSE2__)
    // Eight characters at a time while none of them is a "*".
    __m128i sum = _mm_setzero_si128();
    __m128i crs = _mm_setzero_si128();
    __m128i lfs = _mm_setzero_si128();
    const __m128i stars = _mm_set1_epi16('*');
    while (star + 8 <= size) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + star));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(chars, stars)) != 0) {
            break;
        }
        sum = _mm_xor_si128(sum, chars);
        crs = _mm_or_si128(crs, _mm_cmpeq_epi16(chars, _mm_set1_epi16('\r')));
        lfs = _mm_or_si128(lfs, _mm_cmpeq_epi16(chars, _mm_set1_epi16('\n')));
        star += 8;
    }
    sum = _mm_xor_si128(sum, _mm_srli_si128(sum, 8));
    sum = _mm_xor_si128(sum, _mm_srli_si128(sum, 4));
    sum = _mm_xor_si128(sum, _mm_srli_si128(sum, 2));
    x = static_cast<unsigned>(_mm_cvtsi128_si32(sum)) & 0xFFFF;
    cr = _mm_movemask_epi8(crs) != 0;
    lf = _mm_movemask_epi8(lfs) != 0;
#endif
    while (star < size && p[star] != u'*') {
        x ^= p[star];
        cr = cr || p[star] == u'\r';
        lf = lf || p[star] == u'\n';
        ++star;
    }
    if (star == size) {
        return false;
    }
    // Exactly two characters must stand between the "*" and the line ending:
    // the length less one for a line feed past the first character, and the
    // carriage returns before it (CarriageReturnsBefore).
    const long ending = static_cast<long>(size) - static_cast<long>(star) - 3;
    if (ending < 0) {
        return false;
    }
    for (std::size_t k = star + 1; k < size; ++k) {
        cr = cr || p[k] == u'\r';
        lf = lf || p[k] == u'\n';
    }
    std::size_t lfAt = std::u16string_view(line).find(u'\n', 1);
    if (lfAt == std::u16string_view::npos) {
        lfAt = size;
    }
    const std::size_t counted =
        (lf && line[0] != u'\n' ? 1 : 0) +
        std::max<std::size_t>(cr && line[0] != u'\r' ? 1 : 0, CarriageReturnsBefore(p, lfAt));
    if (counted != static_cast<std::size_t>(ending)) {
        return false;
    }
    return x == ReadHex(line[star + 1], line[star + 2]);
}
