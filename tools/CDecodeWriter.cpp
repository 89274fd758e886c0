#include "tools/CDecodeWriter.h"

#include <optional>
#include <type_traits>

#include "fix/CFixStream.h"
#include "json/JsonText.h"
#include "nmea/CSentencePipeline.h"
#include "nmea/GnssNumbering.h"

namespace {

void AppendEscaped(std::string& out, const std::u16string& text) {
    AppendJsonString(out, text);
}

// A one-character field: its character as a string, empty when 0.
void AppendChar(std::string& out, char c) {
    AppendEscaped(out, c ? std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(c)))
                         : std::u16string());
}

// A real that overflowed (1e999, or 3.5e38 as a float) has no JSON form: it is
// written as null.
template <class T>
void AppendNumber(std::string& out, T value) {
    if constexpr (std::is_floating_point_v<T>) {
        AppendJsonNumber(out, value);
    } else if constexpr (std::is_signed_v<T>) {
        AppendJsonNumber(out, static_cast<std::int64_t>(value));
    } else {
        AppendJsonNumber(out, static_cast<std::uint64_t>(value));
    }
}

class CJson {
public:
    explicit CJson(const char* call) { m_text = std::string("{\"call\":\"") + call + '"'; }
    CJson& Key(const char* key) {
        m_text += ",\"";
        m_text += key;
        m_text += "\":";
        return *this;
    }
    template <class T>
    CJson& Number(const char* key, T value) {
        Key(key);
        AppendNumber(m_text, value);
        return *this;
    }
    CJson& Char(const char* key, char c) {
        Key(key);
        AppendChar(m_text, c);
        return *this;
    }
    CJson& Text(const char* key, const std::u16string& text) {
        Key(key);
        AppendEscaped(m_text, text);
        return *this;
    }
    CJson& Bool(const char* key, bool value) {
        Key(key);
        m_text += value ? "true" : "false";
        return *this;
    }
    CJson& Raw(const char* key, const std::string& json) {
        Key(key);
        m_text += json;
        return *this;
    }
    std::string Done() { return m_text + '}'; }

private:
    std::string m_text;
};

// The satellite a number of a GPS record stands for, as the sky names it:
// ,"system":"SBAS","svid":131 (null for no satellite).
void AppendSatellite(std::string& out, unsigned prn) {
    const std::optional<SatelliteId> id = prn ? IdentifySatellite(GnssNumbering::kRanges,
                                                                  static_cast<int>(prn))
                                              : std::nullopt;
    if (!id) {
        out += ",\"system\":null,\"svid\":null";
        return;
    }
    out += ",\"system\":\"";
    out += GnssSystemName(id->system);
    out += "\",\"svid\":";
    AppendNumber(out, static_cast<unsigned>(id->prn));
}

CJson GsaJson(const char* call, const GsaInfo& gsa, bool systems) {
    std::string prn = "[";
    for (int i = 0; i < 12; ++i) {
        if (i) {
            prn += ',';
        }
        AppendNumber(prn, static_cast<unsigned>(gsa.prn[i]));
    }
    prn += ']';
    CJson json(call);
    if (systems) {
        // The GSA's satellites with their constellations, in list order.
        std::string sats = "[";
        for (int i = 0; i < 12; ++i) {
            sats += i ? ",{\"prn\":" : "{\"prn\":";
            AppendNumber(sats, static_cast<unsigned>(gsa.prn[i]));
            AppendSatellite(sats, gsa.prn[i]);
            sats += '}';
        }
        sats += ']';
        json.Char("mode", gsa.mode)
            .Number("fixMode", static_cast<unsigned>(gsa.fixMode))
            .Raw("prn", prn)
            .Raw("satellites", sats)
            .Number("pdop", gsa.pdop)
            .Number("hdop", gsa.hdop)
            .Number("vdop", gsa.vdop);
        return json;
    }
    json.Char("mode", gsa.mode)
        .Number("fixMode", static_cast<unsigned>(gsa.fixMode))
        .Raw("prn", prn)
        .Number("pdop", gsa.pdop)
        .Number("hdop", gsa.hdop)
        .Number("vdop", gsa.vdop);
    return json;
}

CJson GsvJson(const char* call, const GsvInfo& gsv, bool systems) {
    std::string sats = "[";
    for (int i = 0; i < 4; ++i) {
        const GsvSatellite& s = gsv.sat[i];
        if (i) {
            sats += ',';
        }
        sats += "{\"prn\":";
        AppendNumber(sats, static_cast<unsigned>(s.prn));
        if (systems) {
            AppendSatellite(sats, s.prn);
        }
        sats += ",\"elevation\":";
        AppendNumber(sats, static_cast<unsigned>(s.elevation));
        sats += ",\"azimuth\":";
        AppendNumber(sats, static_cast<unsigned>(s.azimuth));
        sats += ",\"snr\":";
        AppendNumber(sats, static_cast<unsigned>(s.snr));
        sats += '}';
    }
    sats += ']';
    CJson json(call);
    json.Number("numMessages", static_cast<unsigned>(gsv.numMessages))
        .Number("messageNumber", static_cast<unsigned>(gsv.messageNumber))
        .Number("satellitesInView", static_cast<unsigned>(gsv.satellitesInView))
        .Raw("sat", sats);
    return json;
}

}  // namespace

CDecodeWriter::CDecodeWriter(std::FILE* out, Options options) : m_out(out), m_options(options) {}

void CDecodeWriter::Write(const std::string& json) {
    if (m_options.summary || m_options.sky || m_options.fix) {
        return;
    }
    std::fwrite(json.data(), 1, json.size(), m_out);
    std::fputc('\n', m_out);
}

void CDecodeWriter::SignalUpdateGsa(const GsaInfo& gsa) {
    ++m_gsa;
    if (!m_options.summary) {
        Write(GsaJson("SignalUpdateGsa", gsa, m_options.raw).Done());
    }
}

void CDecodeWriter::SatelliteUpdateGsa(const GsaInfo& gsa) {
    if (!m_options.summary) {
        Write(GsaJson("SatelliteUpdateGsa", gsa, m_options.raw).Done());
    }
}

void CDecodeWriter::SignalUpdateGsv(const GsvInfo& gsv) {
    ++m_gsv;
    if (!m_options.summary) {
        Write(GsvJson("SignalUpdateGsv", gsv, m_options.raw).Done());
    }
}

void CDecodeWriter::SatelliteUpdateGsv(const GsvInfo& gsv) {
    if (!m_options.summary) {
        Write(GsvJson("SatelliteUpdateGsv", gsv, m_options.raw).Done());
    }
}

void CDecodeWriter::SatelliteUpdateRmc(const RmcInfo& rmc) {
    ++m_rmc;
    if (m_options.summary) {
        return;
    }
    CJson json("SatelliteUpdateRmc");
    json.Number("hour", static_cast<unsigned>(rmc.hour))
        .Number("minute", static_cast<unsigned>(rmc.minute))
        .Number("second", rmc.second)
        .Char("status", rmc.status)
        .Number("latitude", rmc.latitude)
        .Char("latitudeHemisphere", rmc.latitudeHemisphere)
        .Number("longitude", rmc.longitude)
        .Char("longitudeHemisphere", rmc.longitudeHemisphere)
        .Number("speed", rmc.speed)
        .Number("course", rmc.course)
        .Number("year", static_cast<unsigned>(rmc.year))
        .Number("month", static_cast<unsigned>(rmc.month))
        .Number("day", static_cast<unsigned>(rmc.day))
        .Char("variation", rmc.variation)
        .Char("variationDirection", rmc.variationDirection)
        .Char("modeIndicator", rmc.modeIndicator);
    Write(json.Done());
}

void CDecodeWriter::AdvanceTtff() {
    ++m_nTtffCount;
    if (!m_options.summary) {
        Write(CJson("AdvanceTtff").Number("count", m_nTtffCount).Done());
    }
}

void CDecodeWriter::UpdateSky(const GnssSky& sky) {
    if (!m_options.sky || m_options.summary) {
        return;
    }
    std::string out = "{\"time\":";
    if (sky.time.empty()) {
        out += "null";
    } else {
        AppendJsonString(out, sky.time);
    }
    out += ",\"satellites\":[";
    for (std::size_t i = 0; i < sky.satellites.size(); ++i) {
        const SkySatellite& s = sky.satellites[i];
        out += i ? ",{\"system\":\"" : "{\"system\":\"";
        out += GnssSystemName(s.system);
        out += "\",\"prn\":";
        AppendNumber(out, static_cast<unsigned>(s.prn));
        out += ",\"elevation\":";
        if (s.elevation < 0) {
            out += "null";
        } else {
            AppendNumber(out, s.elevation);
        }
        out += ",\"azimuth\":";
        if (s.azimuth < 0) {
            out += "null";
        } else {
            AppendNumber(out, s.azimuth);
        }
        out += ",\"snr\":{";
        for (std::size_t b = 0; b < s.snr.size(); ++b) {
            if (b) {
                out += ',';
            }
            AppendEscaped(out, std::u16string(s.snr[b].band.begin(), s.snr[b].band.end()));
            out += ':';
            if (s.snr[b].snr < 0) {
                out += "null";
            } else {
                AppendNumber(out, s.snr[b].snr);
            }
        }
        out += "},\"used\":";
        out += s.used ? "true" : "false";
        out += '}';
    }
    out += "]}\n";
    // The line shows no fix mode: a change of that alone prints nothing.
    const std::size_t satellites = out.find(",\"satellites\":");
    if (out.compare(satellites, std::string::npos, m_lastSky) == 0) {
        return;
    }
    m_lastSky.assign(out, satellites);
    std::fwrite(out.data(), 1, out.size(), m_out);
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
    if (m_options.raw && !m_options.summary && !m_options.sky) {
        CJson json("AppendText");
        json.Text("line", line).Bool("checksum", ok);
        Write(json.Done());
    }
}

void CDecodeWriter::AppendLine(std::string_view line) {
    if (m_pFixStream) {
        m_pFixStream->OnLine(line);
        CountLine(m_pPipeline ? m_pPipeline->LastChecksumOk() : false);
        return;
    }
    // Only the raw output writes the line itself.
    if (!m_pPipeline || (m_options.raw && !m_options.summary && !m_options.sky)) {
        AppendText(WidenBytes(line));
        return;
    }
    CountLine(m_pPipeline->LastChecksumOk());
}

void CDecodeWriter::AppendUbxFrame(std::span<const std::uint8_t> frame, bool checksumOk) {
    ++m_ubxFrames;
    if (!checksumOk) {
        ++m_checksumFailures;
    }
    if (m_nTtffAtFix < 0 && m_pPipeline && m_pPipeline->IsFixed()) {
        m_nTtffAtFix = m_nTtffCount;
    }
    if (m_options.raw && !m_options.summary && !m_options.sky) {
        // The frame as the raw view shows it: its marker line.
        CJson json("AppendUbxFrame");
        const std::string marker = UbxMarkerLine(frame, checksumOk);
        json.Text("line", std::u16string(marker.begin(), marker.end())).Bool("checksum", checksumOk);
        Write(json.Done());
    }
}

void CDecodeWriter::ShowMessage(const std::u16string& text) {
    ++m_messages;
    if (!m_options.summary) {
        Write(CJson("ShowMessage").Text("text", text).Done());
    }
}

void CDecodeWriter::Finish(std::uint64_t bytes) {
    if (!m_options.summary) {
        return;
    }
    std::string out = "{\"bytes\":";
    AppendNumber(out, bytes);
    out += ",\"lines\":";
    AppendNumber(out, m_lines);
    out += ",\"checksumFailures\":";
    AppendNumber(out, m_checksumFailures);
    out += ",\"gsa\":";
    AppendNumber(out, m_gsa);
    out += ",\"gsv\":";
    AppendNumber(out, m_gsv);
    out += ",\"rmc\":";
    AppendNumber(out, m_rmc);
    out += ",\"messages\":";
    AppendNumber(out, m_messages);
    out += ",\"resets\":" + m_resetsJson;
    out += ",\"ttffCount\":";
    AppendNumber(out, m_nTtffCount);
    out += ",\"ttff\":";
    if (m_nTtffAtFix >= 0) {
        AppendNumber(out, m_nTtffAtFix);
    } else {
        out += "null";
    }
    if (m_ubxFrames > 0 && m_pPipeline) {
        // The UBX frames: every one, those refused (bad checksum, too long),
        // those of messages not decoded or with a length their layout refuses,
        // and the good ones by message.
        const CUbxDecoder& ubx = m_pPipeline->Ubx();
        out += ",\"ubx\":{\"frames\":";
        AppendNumber(out, m_ubxFrames);
        out += ",\"badFrames\":";
        AppendNumber(out, m_pPipeline->UbxBadFrames());
        out += ",\"unknown\":";
        AppendNumber(out, ubx.Totals().unknown);
        out += ",\"damaged\":";
        AppendNumber(out, ubx.Totals().damaged);
        out += ",\"messages\":{";
        bool first = true;
        for (const auto& [name, count] : ubx.MessageCounts()) {
            out += first ? "\"" : ",\"";
            first = false;
            out += name;
            out += "\":";
            AppendNumber(out, count);
        }
        out += "}}";
    }
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), m_out);
}
