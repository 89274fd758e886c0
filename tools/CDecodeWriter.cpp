#include "tools/CDecodeWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "fix/CFixStream.h"
#include "ubx/UbxFixRecord.h"
#include "json/JsonText.h"
#include "nmea/CSentencePipeline.h"
#include "nmea/GnssNumbering.h"

namespace {

// One call's JSON line, written in place: room for the longest line of a
// record (a GSA's with its twelve satellites' constellations is under 1 kB)
// is asked for at the start, and after a text of any length again.
class CJson {
public:
    static constexpr std::size_t kRoom = 2048;

    template <std::size_t N>
    CJson(CJsonOut& out, const char (&call)[N]) : m_out(out), m_p(out.Reserve(kRoom)) {
        Raw("{\"call\":\"");
        Raw(call);
        *m_p++ = '"';
    }
    template <std::size_t N>
    CJson& Key(const char (&key)[N]) {
        Raw(",\"");
        Raw(key);
        Raw("\":");
        return *this;
    }
    // A real that overflowed (1e999, or 3.5e38 as a float) has no JSON form:
    // it is written as null.
    template <class T, std::size_t N>
    CJson& Number(const char (&key)[N], T value) {
        Key(key);
        Number(value);
        return *this;
    }
    // The same, its text kept in cache for the same value next time.
    template <class T, std::size_t N>
    CJson& Number(const char (&key)[N], T value, CJsonOut::RealCache& cache) {
        Key(key);
        m_out.Advance(m_p);
        m_out.Number(value, cache);
        m_p = m_out.Reserve(kRoom);
        return *this;
    }
    // A one-character field: its character as a string, empty when 0.
    template <std::size_t N>
    CJson& Char(const char (&key)[N], char c) {
        Key(key);
        const auto u = static_cast<unsigned char>(c);
        *m_p++ = '"';
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
            *m_p++ = c;
        } else if (u == '"' || u == '\\') {
            *m_p++ = '\\';
            *m_p++ = c;
        } else if (u != 0) {
            static constexpr char kHex[] = "0123456789abcdef";
            Raw("\\u00");
            *m_p++ = kHex[u >> 4];
            *m_p++ = kHex[u & 0xF];
        }
        *m_p++ = '"';
        return *this;
    }
    template <class String, std::size_t N>
    CJson& Text(const char (&key)[N], const String& text) {
        Key(key);
        m_out.Advance(m_p);
        m_out.String(text);
        m_p = m_out.Reserve(kRoom);
        return *this;
    }
    template <std::size_t N>
    CJson& Bool(const char (&key)[N], bool value) {
        Key(key);
        if (value) {
            Raw("true");
        } else {
            Raw("false");
        }
        return *this;
    }

    // Pieces of a value: text as it stands, a number, bytes.
    template <std::size_t N>
    void Raw(const char (&text)[N]) {
        std::memcpy(m_p, text, N - 1);
        m_p += N - 1;
    }
    void Raw(std::string_view text) {
        std::memcpy(m_p, text.data(), text.size());
        m_p += text.size();
    }
    void Char(char c) { *m_p++ = c; }
    template <class T>
    void Number(T value) {
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) {
                Raw("null");
                return;
            }
        }
        m_p = std::to_chars(m_p, m_p + 32, value).ptr;
    }

    // What was written so far, handed to the output; how much the output
    // holds then.
    std::size_t Written() {
        m_out.Advance(m_p);
        return m_out.Written();
    }
    // The line's end; Done also hands a full buffer on.
    void End() {
        Raw("}\n");
        m_out.Advance(m_p);
    }
    void Done() {
        End();
        m_out.LineDone();
    }
    // The rest of the line was written as given bytes (their own end included).
    void DoneWith(std::string_view rest) {
        m_out.Advance(m_p);
        m_out.Bytes(rest);
        m_out.LineDone();
    }

private:
    CJsonOut& m_out;
    char* m_p;
};

// The satellite a number of a GPS record stands for, as the sky names it:
// ,"system":"SBAS","svid":131 (null for no satellite); made once for each
// number a record can hold.
std::string SatelliteJson(unsigned prn) {
    const std::optional<SatelliteId> id = prn ? IdentifySatellite(GnssNumbering::kRanges,
                                                                  static_cast<int>(prn))
                                              : std::nullopt;
    if (!id) {
        return ",\"system\":null,\"svid\":null";
    }
    std::string json = ",\"system\":\"";
    json += GnssSystemName(id->system);
    json += "\",\"svid\":";
    AppendJsonNumber(json, static_cast<unsigned>(id->prn));
    return json;
}

void WriteSatellite(CJson& out, std::uint8_t prn) {
    static const auto kTable = [] {
        std::array<std::string, 256> table;
        for (unsigned n = 0; n < table.size(); ++n) {
            table[n] = SatelliteJson(n);
        }
        return table;
    }();
    out.Raw(kTable[prn]);
}

// Whether two records are written alike: equal, and their reals of the same
// bits (0 and -0 are equal but written apart).
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool WrittenAlike(const GsaInfo& a, const GsaInfo& b) {
    return a == b && SameBits(a.pdop, b.pdop) && SameBits(a.hdop, b.hdop) &&
           SameBits(a.vdop, b.vdop);
}
bool WrittenAlike(const GsvInfo& a, const GsvInfo& b) {
    return a == b;
}

// The rest of a GSA call's line, after its name.
void WriteGsaBody(CJson& json, const GsaInfo& gsa, bool systems) {
    CJson& out = json;
    json.Char("mode", gsa.mode).Number("fixMode", static_cast<unsigned>(gsa.fixMode)).Key("prn");
    for (int i = 0; i < 12; ++i) {
        out.Char(i ? ',' : '[');
        out.Number(static_cast<unsigned>(gsa.prn[i]));
    }
    out.Char(']');
    if (systems) {
        // The GSA's satellites with their constellations, in list order.
        json.Key("satellites");
        for (int i = 0; i < 12; ++i) {
            if (i) {
                out.Raw(",{\"prn\":");
            } else {
                out.Raw("[{\"prn\":");
            }
            out.Number(static_cast<unsigned>(gsa.prn[i]));
            WriteSatellite(out, gsa.prn[i]);
            out.Char('}');
        }
        out.Char(']');
    }
    json.Number("pdop", gsa.pdop).Number("hdop", gsa.hdop).Number("vdop", gsa.vdop).End();
}

// The rest of a GSV call's line, after its name.
void WriteGsvBody(CJson& json, const GsvInfo& gsv, bool systems) {
    CJson& out = json;
    json.Number("numMessages", static_cast<unsigned>(gsv.numMessages))
        .Number("messageNumber", static_cast<unsigned>(gsv.messageNumber))
        .Number("satellitesInView", static_cast<unsigned>(gsv.satellitesInView))
        .Key("sat");
    for (int i = 0; i < 4; ++i) {
        const GsvSatellite& s = gsv.sat[i];
        if (i) {
            out.Raw(",{\"prn\":");
        } else {
            out.Raw("[{\"prn\":");
        }
        out.Number(static_cast<unsigned>(s.prn));
        if (systems) {
            WriteSatellite(out, s.prn);
        }
        out.Raw(",\"elevation\":");
        out.Number(static_cast<unsigned>(s.elevation));
        out.Raw(",\"azimuth\":");
        out.Number(static_cast<unsigned>(s.azimuth));
        out.Raw(",\"snr\":");
        out.Number(static_cast<unsigned>(s.snr));
        out.Char('}');
    }
    out.Char(']');
    json.End();
}

// A small number, or null where the receiver left the field empty (-1).
template <class T>
void AppendNumberOrNull(std::string& out, T value) {
    if (value < 0) {
        out += "null";
    } else {
        AppendJsonNumber(out, value);
    }
}

}  // namespace

CDecodeWriter::CDecodeWriter(std::FILE* out, Options options)
    : m_out(out), m_options(options), m_json(out) {}

template <class Record, std::size_t N, class Body>
void CDecodeWriter::WriteRecord(RecordBody<Record>& cache, const Record& record,
                                const char (&call)[N], Body body) {
    if (cache.valid && WrittenAlike(cache.record, record)) {
        CJson(m_json, call).DoneWith(cache.text);
        return;
    }
    CJson json(m_json, call);
    const std::size_t from = json.Written();
    body(json, record, m_options.raw);
    cache.valid = m_json.WrittenSince(from, cache.text);
    cache.record = record;
    m_json.LineDone();
}

bool CDecodeWriter::Writes() const {
    return !(m_options.summary || m_options.sky || m_options.fix);
}

CDecodeWriter::~CDecodeWriter() {
    Flush();
}

void CDecodeWriter::Flush() {
    m_json.Flush();
}

void CDecodeWriter::SignalUpdateGsa(const GsaInfo& gsa) {
    ++m_gsa;
    if (Writes()) {
        WriteRecord(m_gsaBody, gsa, "SignalUpdateGsa", WriteGsaBody);
    }
}

void CDecodeWriter::SatelliteUpdateGsa(const GsaInfo& gsa) {
    if (Writes()) {
        WriteRecord(m_gsaBody, gsa, "SatelliteUpdateGsa", WriteGsaBody);
    }
}

void CDecodeWriter::SignalUpdateGsv(const GsvInfo& gsv) {
    ++m_gsv;
    if (Writes()) {
        WriteRecord(m_gsvBody, gsv, "SignalUpdateGsv", WriteGsvBody);
    }
}

void CDecodeWriter::SatelliteUpdateGsv(const GsvInfo& gsv) {
    if (Writes()) {
        WriteRecord(m_gsvBody, gsv, "SatelliteUpdateGsv", WriteGsvBody);
    }
}

void CDecodeWriter::SatelliteUpdateRmc(const RmcInfo& rmc) {
    ++m_rmc;
    if (!Writes()) {
        return;
    }
    // The reals of a receiver that stands still repeat: each keeps its text.
    CJson json(m_json, "SatelliteUpdateRmc");
    json.Number("hour", static_cast<unsigned>(rmc.hour))
        .Number("minute", static_cast<unsigned>(rmc.minute))
        .Number("second", rmc.second, m_rmcReals[0])
        .Char("status", rmc.status)
        .Number("latitude", rmc.latitude, m_rmcReals[1])
        .Char("latitudeHemisphere", rmc.latitudeHemisphere)
        .Number("longitude", rmc.longitude, m_rmcReals[2])
        .Char("longitudeHemisphere", rmc.longitudeHemisphere)
        .Number("speed", rmc.speed, m_rmcReals[3])
        .Number("course", rmc.course, m_rmcReals[4])
        .Number("year", static_cast<unsigned>(rmc.year))
        .Number("month", static_cast<unsigned>(rmc.month))
        .Number("day", static_cast<unsigned>(rmc.day))
        .Char("variation", rmc.variation)
        .Char("variationDirection", rmc.variationDirection)
        .Char("modeIndicator", rmc.modeIndicator);
    json.Done();
}

void CDecodeWriter::AdvanceTtff() {
    ++m_nTtffCount;
    if (Writes()) {
        CJson(m_json, "AdvanceTtff").Number("count", m_nTtffCount).Done();
    }
}

namespace {

bool SameSatellite(const SkySatellite& s, GnssSystem system, std::uint16_t prn) {
    return s.system == system && s.prn == prn;
}

// The order of the sky: by constellation, then number.
std::uint32_t Order(GnssSystem system, std::uint16_t prn) {
    return static_cast<std::uint32_t>(system) << 16 | prn;
}

}  // namespace

void CDecodeWriter::UpdateSky(const GnssSky& sky) {
    if (!m_options.sky || m_options.summary) {
        return;
    }
    // The NMEA sky's tracker says which satellites changed since the sky
    // last looked at; in a sky of another source (UBX's), or the first after
    // one, every part is made again and compared. A line whose parts are all
    // as they were is the same line (it shows no fix mode: a change of that
    // alone prints nothing) and is not written.
    const CSkyTracker* const tracker =
        m_pPipeline && &sky == &m_pPipeline->SkyTracker().Sky() ? &m_pPipeline->SkyTracker()
                                                                : nullptr;
    const bool tracked = tracker && m_bSkyTracked;
    const std::uint64_t edition = m_nSkyEdition;
    auto kept = [&](std::size_t i) { return tracked && tracker->ChangedIn(i) < edition; };
    m_bSkyTracked = tracker != nullptr;
    m_nSkyEdition = tracker ? tracker->Edition() : 0;

    const std::vector<SkySatellite>& sats = sky.satellites;
    // The same satellites in the same places: the tracker's layout stayed,
    // or they are found so.
    const bool stayed = tracked && tracker->LayoutEdition() < edition;
    bool same = stayed || sats.size() == m_skyParts.size();
    for (std::size_t i = 0; !stayed && same && i < sats.size(); ++i) {
        same = SameSatellite(sats[i], m_skyParts[i].system, m_skyParts[i].prn);
    }
    bool changed = false;
    if (same) {
        // Most skies hold the satellites of the one before, in the same
        // order: a part made again replaces the old one where it stands.
        auto remake = [&](std::size_t i) {
            const std::string_view part = MakeSatelliteJson(sats[i]);
            SkyPart& at = m_skyParts[i];
            if (part == std::string_view(m_skyLine).substr(at.begin, at.length)) {
                return;
            }
            changed = true;
            if (part.size() == at.length) {
                std::memcpy(m_skyLine.data() + at.begin, part.data(), part.size());
                return;
            }
            m_skyLine.replace(at.begin, at.length, part);
            const std::uint32_t length = static_cast<std::uint32_t>(part.size());
            const std::uint32_t shift = length - at.length;  // modulo 2^32, as the offsets
            at.length = length;
            for (std::size_t k = i + 1; k < m_skyParts.size(); ++k) {
                m_skyParts[k].begin += shift;
            }
        };
        if (stayed && tracker->Edition() == edition + 1) {
            // The sky right after the one last looked at: the tracker
            // lists the satellites that changed in between.
            for (const std::uint32_t i : tracker->LastChanged()) {
                remake(i);
            }
        } else {
            for (std::size_t i = 0; i < sats.size(); ++i) {
                if (!kept(i)) {
                    remake(i);
                }
            }
        }
    } else {
        // Satellites came or went: the line is made again, of the old parts
        // of the satellites that stayed as they were (a run of them that
        // stood one after the other is copied at once, commas and all).
        std::string& line = m_nextSkyLine;
        std::vector<SkyPart>& parts = m_nextSkyParts;
        line.clear();
        parts.resize(sats.size());
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t runFrom = 0;  // the run of the old line still to copy
        std::size_t runTo = 0;
        std::size_t runLast = kNone;  // the old part it ends with
        std::size_t length = 0;       // of the new line, with the run
        auto copyRun = [&] {
            line.append(m_skyLine, runFrom, runTo - runFrom);
            runLast = kNone;
        };
        std::size_t j = 0;  // where the old parts are looked through
        for (std::size_t i = 0; i < sats.size(); ++i) {
            const SkySatellite& s = sats[i];
            // Both skies are ordered: the same satellite stands at or after
            // where the previous one was found, before any that comes later.
            std::size_t k = j;
            while (k < m_skyParts.size() && !SameSatellite(s, m_skyParts[k].system,
                                                            m_skyParts[k].prn) &&
                   Order(m_skyParts[k].system, m_skyParts[k].prn) < Order(s.system, s.prn)) {
                ++k;
            }
            const bool found = k < m_skyParts.size() &&
                               SameSatellite(s, m_skyParts[k].system, m_skyParts[k].prn);
            if (found) {
                j = k + 1;
            }
            const std::size_t comma = i ? 1 : 0;
            if (found && kept(i)) {
                const SkyPart& old = m_skyParts[k];
                if (runLast == kNone || k != runLast + 1) {
                    if (runLast != kNone) {
                        copyRun();
                    }
                    if (comma) {
                        line += ',';
                    }
                    runFrom = old.begin;
                }
                runTo = old.begin + old.length;
                runLast = k;
                parts[i] = {s.system, s.prn, static_cast<std::uint32_t>(length + comma),
                            old.length};
                length += comma + old.length;
                continue;
            }
            if (runLast != kNone) {
                copyRun();
            }
            const std::string_view part = MakeSatelliteJson(s);
            if (comma) {
                line += ',';
            }
            parts[i] = {s.system, s.prn, static_cast<std::uint32_t>(line.size()),
                        static_cast<std::uint32_t>(part.size())};
            line += part;
            length = line.size();
        }
        if (runLast != kNone) {
            copyRun();
        }
        changed = line != m_skyLine;
        m_skyLine.swap(line);
        m_skyParts.swap(parts);
    }
    if (changed) {
        WriteSky(sky);
    }
}

void CDecodeWriter::WriteSky(const GnssSky& sky) {
    m_json.Literal("{\"time\":");
    if (sky.time.empty()) {
        m_json.Literal("null");
    } else {
        m_json.String(sky.time);
    }
    m_json.Literal(",\"satellites\":[");
    m_json.Bytes(m_skyLine);
    m_json.Literal("]}\n");
    m_json.LineDone();
}

namespace {

// Writes at p a number at least 0 of an int, or null for one below (a field
// left empty); returns where it ends. Elevations, azimuths, SNRs and most
// satellite numbers have at most three digits: those are written digit by
// digit.
inline char* NumberOrNull(char* p, int value) {
    if (value < 0) {
        std::memcpy(p, "null", 4);
        return p + 4;
    }
    const unsigned v = static_cast<unsigned>(value);
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v < 100) {
        p[0] = static_cast<char>('0' + v / 10);
        p[1] = static_cast<char>('0' + v % 10);
        return p + 2;
    }
    if (v < 1000) {
        p[0] = static_cast<char>('0' + v / 100);
        p[1] = static_cast<char>('0' + v / 10 % 10);
        p[2] = static_cast<char>('0' + v % 10);
        return p + 3;
    }
    return std::to_chars(p, p + 11, value).ptr;
}

// The start of a satellite's part up to its number, {"system":"GPS","prn":,
// for each constellation, each in a block of its own copied whole.
struct SystemPrefix {
    char text[32];
    std::size_t length;
};
constexpr std::size_t kSystems = static_cast<std::size_t>(GnssSystem::kNavIc) + 1;

const SystemPrefix& PrefixOf(GnssSystem system) {
    static const auto table = [] {
        std::array<SystemPrefix, kSystems> prefixes{};
        for (std::size_t i = 0; i < kSystems; ++i) {
            std::string text = "{\"system\":\"";
            text += GnssSystemName(static_cast<GnssSystem>(i));
            text += "\",\"prn\":";
            prefixes[i].length = std::min(text.size(), sizeof prefixes[i].text);
            std::memcpy(prefixes[i].text, text.data(), prefixes[i].length);
        }
        return prefixes;
    }();
    return table[static_cast<std::size_t>(system) < kSystems ? static_cast<std::size_t>(system)
                                                              : 0];
}

// Whether the band's name is written as it stands (no character to escape).
bool PlainName(std::string_view name) {
    for (const char c : name) {
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view CDecodeWriter::MakeSatelliteJson(const SkySatellite& s) {
    bool small = s.snr.size() <= kPartBands;
    for (std::size_t b = 0; small && b < s.snr.size(); ++b) {
        small = s.snr[b].band.size() <= kPartName && PlainName(s.snr[b].band);
    }
    if (small) {
        // {"system":"Galileo","prn":65535,"elevation":-2147483648,... with
        // room for each band's "name":number,
        char* p = m_skyPartBlock;
        auto put = [&p](std::string_view text) {
            std::memcpy(p, text.data(), text.size());
            p += text.size();
        };
        const SystemPrefix& prefix = PrefixOf(s.system);
        std::memcpy(p, prefix.text, sizeof prefix.text);
        p += prefix.length;
        p = NumberOrNull(p, s.prn);
        put(",\"elevation\":");
        p = NumberOrNull(p, s.elevation);
        put(",\"azimuth\":");
        p = NumberOrNull(p, s.azimuth);
        put(",\"snr\":{");
        for (std::size_t b = 0; b < s.snr.size(); ++b) {
            if (b) {
                *p++ = ',';
            }
            *p++ = '"';
            put(s.snr[b].band);
            put("\":");
            p = NumberOrNull(p, s.snr[b].snr);
        }
        put(s.used ? "},\"used\":true}" : "},\"used\":false}");
        return {m_skyPartBlock, static_cast<std::size_t>(p - m_skyPartBlock)};
    }
    std::string& out = m_skyPartText;
    out.assign("{\"system\":\"");
    out += GnssSystemName(s.system);
    out += "\",\"prn\":";
    AppendJsonNumber(out, static_cast<unsigned>(s.prn));
    out += ",\"elevation\":";
    AppendNumberOrNull(out, s.elevation);
    out += ",\"azimuth\":";
    AppendNumberOrNull(out, s.azimuth);
    out += ",\"snr\":{";
    for (std::size_t b = 0; b < s.snr.size(); ++b) {
        if (b) {
            out += ',';
        }
        AppendJsonString(out, std::string_view(s.snr[b].band));
        out += ':';
        AppendNumberOrNull(out, s.snr[b].snr);
    }
    out += "},\"used\":";
    out += s.used ? "true" : "false";
    out += '}';
    return out;
}

bool CDecodeWriter::CountLine(bool ok) {
    ++m_lines;
    if (!ok) {
        ++m_checksumFailures;
    }
    // The TTFF step of a line runs before its AppendText: the count at the fix
    // is the count when the pipeline first reports the fix.
    if (m_nTtffAtFix < 0 && m_pPipeline && m_pPipeline->IsFixed()) {
        m_nTtffAtFix = m_nTtffCount;
    }
    return ok;
}

void CDecodeWriter::AppendText(const std::u16string& line) {
    if (m_pFixStream) {
        std::string bytes(line.size(), '?');
        for (std::size_t i = 0; i < line.size(); ++i) {
            bytes[i] = line[i] <= 0xFF ? static_cast<char>(line[i]) : '?';
        }
        m_pFixStream->OnLine(bytes);
        CountLine(m_pPipeline ? m_pPipeline->LastChecksumOk()
                              : CSentencePipeline::VerifyChecksum(line));
        return;
    }
    const bool ok = CountLine(m_pPipeline ? m_pPipeline->LastChecksumOk()
                                          : CSentencePipeline::VerifyChecksum(line));
    if (m_options.raw && Writes()) {
        CJson(m_json, "AppendText").Text("line", line).Bool("checksum", ok).Done();
    }
}

void CDecodeWriter::AppendLine(std::string_view line) {
    if (m_pFixStream) {
        m_pFixStream->OnLine(line);
        CountLine(m_pPipeline ? m_pPipeline->LastChecksumOk() : false);
        return;
    }
    if (!m_pPipeline) {
        AppendText(WidenBytes(line));
        return;
    }
    const bool ok = CountLine(m_pPipeline->LastChecksumOk());
    // Only the raw output writes the line itself, escaped from its bytes as
    // AppendText escapes them widened.
    if (m_options.raw && Writes()) {
        CJson(m_json, "AppendText").Text("line", line).Bool("checksum", ok).Done();
    }
}

void CDecodeWriter::UpdateUbx(const CUbxDecoder& ubx, unsigned change) {
    if (m_pFixStream && (change & CUbxDecoder::kEpoch)) {
        m_pFixStream->OnRecord(ToFixRecord(ubx.Fix()));
    }
}

void CDecodeWriter::AppendUbxFrame(std::span<const std::uint8_t> frame, bool checksumOk) {
    ++m_ubxFrames;
    if (!checksumOk) {
        ++m_checksumFailures;
    }
    if (m_nTtffAtFix < 0 && m_pPipeline && m_pPipeline->IsFixed()) {
        m_nTtffAtFix = m_nTtffCount;
    }
    if (m_options.raw && Writes()) {
        // The frame as the raw view shows it: its marker line.
        const std::string marker = UbxMarkerLine(frame, checksumOk);
        CJson(m_json, "AppendUbxFrame")
            .Text("line", std::u16string(marker.begin(), marker.end()))
            .Bool("checksum", checksumOk)
            .Done();
    }
}

void CDecodeWriter::ShowMessage(const std::u16string& text) {
    ++m_messages;
    if (Writes()) {
        CJson(m_json, "ShowMessage").Text("text", text).Done();
    }
}

void CDecodeWriter::CopyStream(std::FILE* from, std::FILE* to) {
    char block[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, from)) > 0) {
        std::fwrite(block, 1, n, to);
    }
}

void CDecodeWriter::Finish(std::uint64_t bytes) {
    Flush();
    if (!m_options.summary) {
        return;
    }
    std::string out = "{\"bytes\":";
    AppendJsonNumber(out, bytes);
    out += ",\"lines\":";
    AppendJsonNumber(out, m_lines);
    out += ",\"checksumFailures\":";
    AppendJsonNumber(out, m_checksumFailures);
    out += ",\"gsa\":";
    AppendJsonNumber(out, m_gsa);
    out += ",\"gsv\":";
    AppendJsonNumber(out, m_gsv);
    out += ",\"rmc\":";
    AppendJsonNumber(out, m_rmc);
    out += ",\"messages\":";
    AppendJsonNumber(out, m_messages);
    out += ",\"log\":";
    if (m_bHasLogHeader) {
        AppendJsonString(out, m_logHeader);
    } else {
        out += "null";
    }
    out += ",\"resets\":[";
    if (m_pResetsSpool) {
        std::fwrite(out.data(), 1, out.size(), m_out);
        out.clear();
        CopyStream(m_pResetsSpool, m_out);
    }
    out += "]";
    out += ",\"ttffCount\":";
    AppendJsonNumber(out, m_nTtffCount);
    out += ",\"ttff\":";
    if (m_nTtffAtFix >= 0) {
        AppendJsonNumber(out, m_nTtffAtFix);
    } else {
        out += "null";
    }
    if (m_ubxFrames > 0 && m_pPipeline) {
        // The UBX frames: every one, those refused (bad checksum, too long),
        // those of messages not decoded or with a length their layout refuses,
        // and the good ones by message.
        const CUbxDecoder& ubx = m_pPipeline->Ubx();
        out += ",\"ubx\":{\"frames\":";
        AppendJsonNumber(out, m_ubxFrames);
        out += ",\"badFrames\":";
        AppendJsonNumber(out, m_pPipeline->UbxBadFrames());
        out += ",\"unknown\":";
        AppendJsonNumber(out, ubx.Totals().unknown);
        out += ",\"damaged\":";
        AppendJsonNumber(out, ubx.Totals().damaged);
        out += ",\"messages\":{";
        bool first = true;
        for (const auto& [name, count] : ubx.MessageCounts()) {
            out += first ? "\"" : ",\"";
            first = false;
            out += name;
            out += "\":";
            AppendJsonNumber(out, count);
        }
        out += "}}";
    }
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), m_out);
}
