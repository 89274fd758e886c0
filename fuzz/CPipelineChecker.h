#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "nmea/GnssNumbering.h"
#include "nmea/SentenceDecoders.h"
#include "serial/CByteRing.h"
#include "ubx/CUbxFramer.h"

// Feeds one byte sequence through the receive ring and the sentence pipeline
// and checks what reaches the sink against what must hold for any input:
// every line reaches AppendText exactly once, after the page updates of its
// type; a line holds no NUL, at most one "$" (as its first character) and at
// most kMaxLineLength characters; records are decoded only from lines whose
// checksum holds; the "[Error] : " message comes with an all-zero record; the
// TTFF count stops at the first fix and counts an epoch sent by two talkers
// once; the sky comes at most once per line, after the other calls, only when
// it changed, sorted, each satellite once with at least one band. Every line
// is also given to the three decoders directly, since random bytes rarely
// carry a valid checksum. UBX frames (B5 62 outside an NMEA line) reach
// AppendUbxFrame whole, as their length says, with their checksum's verdict;
// the lines and frames together are what a plain reading of both framings
// gives.
//
// The first two bytes of the input choose how it is fed: the chunk size the
// reader thread would store (1 to 1024 bytes), and whether the message box is
// re-entered (the box lets OnGpsData run again on the bytes that follow). The
// rest is the byte stream.
//
// Used by the libFuzzer target and by the regression test of its findings.
class CPipelineChecker : public ISentenceSink {
public:
    // Empty when every check held, else a description of the first that failed.
    static std::string Run(const std::uint8_t* data, std::size_t size) {
        CPipelineChecker checker;
        if (size >= 2) {
            checker.m_chunk = 1 + (data[0] | (data[1] & 3) << 8);
            checker.m_bReenter = (data[1] & 4) != 0;
            data += 2;
            size -= 2;
        }
        checker.Feed(data, size);
        return checker.m_failure;
    }

    void ShowMessage(const std::u16string& text) override {
        Expect(m_calls.empty(), "message after a page update");
        m_messageText = text;
        ++m_nMessages;
        if (m_bReenter && m_nDepth < 3) {
            // What the box's own line has seen so far is its own; the lines
            // and frames the nested call hands on begin afresh.
            const int messages = m_nMessages;
            const std::vector<Call> calls = m_calls;
            const std::u16string messageText = m_messageText;
            m_nMessages = 0;
            m_calls.clear();
            m_messageText.clear();
            ++m_nDepth;
            StoreChunk();
            m_pipeline.OnGpsData(m_ring);
            --m_nDepth;
            m_nMessages = messages;
            m_calls = calls;
            m_messageText = messageText;
        }
    }
    void SignalUpdateGsa(const GsaInfo& gsa) override {
        m_calls.push_back(Call::kSignalGsa);
        m_gsa = gsa;
    }
    void SignalUpdateGsv(const GsvInfo& gsv) override {
        m_calls.push_back(Call::kSignalGsv);
        m_gsv = gsv;
    }
    void SatelliteUpdateGsa(const GsaInfo& gsa) override {
        m_calls.push_back(Call::kSatelliteGsa);
        Expect(Same(gsa, m_gsa), "Satellite page got another GSA record than the Signal page");
    }
    void SatelliteUpdateGsv(const GsvInfo& gsv) override {
        m_calls.push_back(Call::kSatelliteGsv);
        Expect(gsv == m_gsv, "Satellite page got another GSV record than the Signal page");
    }
    void SatelliteUpdateRmc(const RmcInfo& rmc) override {
        m_calls.push_back(Call::kSatelliteRmc);
        m_rmc = rmc;
    }
    void AdvanceTtff() override {
        m_calls.push_back(Call::kAdvanceTtff);
        Expect(!m_bFixed, "TTFF advanced after the fix");
        // Lines are modelled one by one in CheckLine, but not when the
        // message box is re-entered: there the fix is taken from the count.
        if (m_bReenter && m_rmc.status == 'A' && m_rmc.latitude != 0.0 && m_rmc.longitude != 0.0) {
            m_bFixed = true;
        }
    }
    void UpdateSky(const GnssSky& sky) override {
        m_calls.push_back(Call::kUpdateSky);
        Expect(&sky == &m_pipeline.Sky(), "UpdateSky got another sky than the pipeline's");
        Expect(sky.satellites != m_sky.satellites || sky.fixMode != m_sky.fixMode ||
                   sky.gpTalkerOnly != m_sky.gpTalkerOnly,
               "UpdateSky without a change");
        for (std::size_t i = 0; i < sky.satellites.size(); ++i) {
            const SkySatellite& s = sky.satellites[i];
            if (i > 0) {
                const SkySatellite& p = sky.satellites[i - 1];
                Expect(p.system < s.system || (p.system == s.system && p.prn < s.prn),
                       "sky not sorted, or a satellite twice");
            }
            Expect(!s.snr.empty(), "a satellite in the sky without a band");
            for (std::size_t a = 0; a < s.snr.size(); ++a) {
                Expect(!s.snr[a].band.empty(), "a band without a name");
                for (std::size_t b = a + 1; b < s.snr.size(); ++b) {
                    Expect(s.snr[a].band != s.snr[b].band, "a band twice for one satellite");
                }
            }
        }
        m_sky = sky;
    }
    void AppendUbxFrame(std::span<const std::uint8_t> frame, bool checksumOk) override {
        Expect(frame.size() >= 6 && frame[0] == 0xB5 && frame[1] == 0x62,
               "a frame without its sync bytes");
        if (frame.size() >= 6) {
            const std::size_t length = frame[4] | static_cast<std::size_t>(frame[5]) << 8;
            const bool whole = frame.size() == 8 + length;
            Expect(whole || (frame.size() == 6 && length > CUbxFramer::kMaxPayload),
                   "a frame of another size than its length says");
            std::uint8_t a = 0;
            std::uint8_t b = 0;
            for (std::size_t i = 2; whole && i < frame.size() - 2; ++i) {
                a = static_cast<std::uint8_t>(a + frame[i]);
                b = static_cast<std::uint8_t>(b + a);
            }
            Expect(checksumOk == (whole && a == frame[frame.size() - 2] && b == frame.back()),
                   "the frame's checksum verdict");
        }
        Expect(m_nMessages == 0, "a message for a UBX frame");
        const bool advanced =
            std::find(m_calls.begin(), m_calls.end(), Call::kAdvanceTtff) != m_calls.end();
        Expect(!advanced || checksumOk, "TTFF advanced by a bad frame");
        if (m_nDepth == 0 && !m_bReenter) {
            // A navigation epoch counted: an RMC right after it is of the same epoch.
            if (advanced) {
                m_bCounted = true;
                m_countedTime.clear();
                m_countedTalkers = kUbxEpoch;
            }
            m_bFixed = m_bFixedBefore = m_pipeline.IsFixed();
        }
        m_lines.push_back(FrameEntry(frame));
        m_calls.clear();
        m_nMessages = 0;
        m_messageText.clear();
    }
    void AppendText(const std::u16string& line) override {
        CheckLine(line);
        m_lines.push_back(line);
        m_calls.clear();
        m_nMessages = 0;
        m_messageText.clear();
    }

private:
    enum class Call {
        kSignalGsa,
        kSignalGsv,
        kSatelliteGsa,
        kSatelliteGsv,
        kSatelliteRmc,
        kAdvanceTtff,
        kUpdateSky
    };

    class CMessageCounter : public IMessageSink {
    public:
        int count = 0;
        std::u16string text;
        void ShowMessage(const std::u16string& t) override {
            ++count;
            text = t;
        }
    };

    CPipelineChecker() : m_pipeline(*this) {}

    void Expect(bool condition, const char* what) {
        if (!condition && m_failure.empty()) {
            m_failure = what;
        }
    }

    void StoreChunk() {
        const std::size_t free =
            static_cast<std::size_t>(CByteRing::kCapacity - 1 - m_ring.GetCount());
        const std::size_t n = std::min({m_chunk, m_size - m_pos, free});
        Expect(m_ring.Put(m_data + m_pos, static_cast<int>(n)), "a chunk that fits was refused");
        m_pos += n;
    }

    // A frame among the lines: a character no line holds, then its bytes.
    static constexpr char16_t kFrameMark = 0xFFFF;
    static constexpr unsigned kUbxEpoch = 1u << 7;
    static std::u16string FrameEntry(std::span<const std::uint8_t> frame) {
        std::u16string entry(1, kFrameMark);
        entry.append(frame.begin(), frame.end());
        return entry;
    }

    void Feed(const std::uint8_t* data, std::size_t size) {
        m_data = data;
        m_size = size;
        while (m_pos < m_size && m_failure.empty()) {
            StoreChunk();
            m_pipeline.OnGpsData(m_ring);
        }
        Expect(m_ring.GetCount() == 0 || m_bReenter, "bytes left in the ring");
        if (!m_bReenter) {
            CompareWithFraming();
        }
    }

    // The lines a plain reading of the framing rules gives, with what is left
    // over, must be exactly what the pipeline handed on. (Re-entered message
    // boxes drop the partial line by design, so that run is not compared.)
    void CompareWithFraming() {
        std::vector<std::u16string> lines;
        std::u16string line;
        for (std::size_t i = 0; i < m_size; ++i) {
            const char16_t c = m_data[i];
            if (c == 0) {
                continue;
            }
            if (c == 0xB5 && (line.empty() || line[0] != u'$') && i + 1 == m_size) {
                break;  // perhaps a frame: the framing waits for the next byte
            }
            if (c == 0xB5 && (line.empty() || line[0] != u'$') && m_data[i + 1] == 0x62) {
                // A frame: its header, then the length it says (a frame
                // longer than the limit ends after the header).
                if (i + 6 > m_size) {
                    break;  // still collecting at the end
                }
                const std::size_t length = m_data[i + 4] | static_cast<std::size_t>(m_data[i + 5]) << 8;
                const std::size_t size = length > CUbxFramer::kMaxPayload ? 6 : 8 + length;
                if (i + size > m_size) {
                    break;
                }
                lines.push_back(FrameEntry(std::span(m_data + i, size)));
                line.clear();
                i += size - 1;
                continue;
            }
            if (c == u'$') {
                line.clear();
            }
            line.push_back(c);
            if (c == u'\n' || line.size() == CSentencePipeline::kMaxLineLength) {
                lines.push_back(line);
                line.clear();
            }
        }
        Expect(lines == m_lines, "lines differ from the framing rules");
        Expect(line == m_pipeline.Line(), "the partial line differs from the framing rules");
    }

    // Records compared with a NaN (a real field may read as one) equal to itself.
    static void Canon(float& f) {
        if (f != f) {
            f = -1.0e30f;
        }
    }
    static void Canon(double& d) {
        if (d != d) {
            d = -1.0e300;
        }
    }
    static bool Same(GsaInfo a, GsaInfo b) {
        for (GsaInfo* g : {&a, &b}) {
            Canon(g->pdop);
            Canon(g->hdop);
            Canon(g->vdop);
        }
        return a == b;
    }
    static bool Same(RmcInfo a, RmcInfo b) {
        for (RmcInfo* r : {&a, &b}) {
            Canon(r->second);
            Canon(r->latitude);
            Canon(r->longitude);
            Canon(r->speed);
            Canon(r->course);
        }
        return a == b;
    }

    static int CommasBeforeStar(const std::u16string& line) {
        int commas = 0;
        for (char16_t c : line) {
            if (c == u'*') {
                break;
            }
            commas += c == u',';
        }
        return commas;
    }

    void CheckLine(const std::u16string& line) {
        Expect(!line.empty(), "empty line");
        Expect(line.size() <= CSentencePipeline::kMaxLineLength, "line over the length limit");
        Expect(line.find(u'\0') == std::u16string::npos, "NUL in a line");
        const std::size_t dollar = line.find(u'$');
        Expect(dollar == std::u16string::npos || dollar == 0, "a \"$\" inside a line");
        Expect(line.back() == u'\n' || line.size() == CSentencePipeline::kMaxLineLength,
               "line without its line feed");
        if (m_nDepth > 0 || m_bReenter) {
            return;  // nested lines interleave with the outer line's calls
        }

        const bool ok = CSentencePipeline::VerifyChecksum(line);
        const int commas = CommasBeforeStar(line);
        std::optional<GnssTalker> talker;
        std::u16string_view type;
        if (line.size() >= 6 && line[0] == u'$') {
            talker = TalkerOf(line[1], line[2]);
            type = std::u16string_view(line).substr(3, 3);
        }
        const bool gp = talker == GnssTalker::kGps;
        std::vector<Call> expected;
        bool decoded = false;  // by the rules of its type, with its messages
        bool tooManyFields = false;
        if (ok && talker && type == u"GSA") {
            decoded = true;
            tooManyFields = commas >= 20;
            GsaInfo gsa;
            GnssGsaInfo gnss;
            DecodeGsa(line, gsa, gnss, nullptr);
            bool gps = gnss.systemId == 1;
            if (gnss.systemId == 0) {
                const int* first = std::find_if(std::begin(gnss.number), std::end(gnss.number),
                                                [](int n) { return n != 0; });
                gps = first == std::end(gnss.number) || (*first >= 1 && *first <= 32);
            }
            if (gp || (talker == GnssTalker::kCombined && gps)) {
                expected = {Call::kSignalGsa, Call::kSatelliteGsa};
            }
        } else if (ok && talker && type == u"GSV") {
            tooManyFields = commas >= 21;
            const int k = GetGsvMessageNumber(line);
            Expect(k >= 0 && k <= 9, "GSV message number out of 0..9");
            decoded = !gp || (k >= 1 && k <= 3);
            GsvInfo gsv;
            GnssGsvInfo gnss;
            DecodeGsv(line, &gsv, gnss, nullptr);
            if (gp && k >= 1 && k <= 3 &&
                (gnss.signalId == GnssGsvInfo::kNoSignalId ||
                 gnss.signalId == GnssGsvInfo::kEmptySignalId || gnss.signalId == 0 ||
                 gnss.signalId == 1)) {
                expected = {Call::kSignalGsv, Call::kSatelliteGsv};
            }
        } else if (ok && talker && type == u"RMC") {
            decoded = true;
            tooManyFields = commas >= 20;
            expected = {Call::kSatelliteRmc};
            RmcInfo rmc;
            GnssRmcInfo gnss;
            DecodeRmc(line, rmc, gnss, nullptr);
            const unsigned bit = 1u << static_cast<unsigned>(*talker);
            if (!m_bFixedBefore) {
                if (m_bCounted && gnss.time == m_countedTime && (m_countedTalkers & bit) == 0) {
                    m_countedTalkers |= bit;
                } else if (m_bCounted && m_countedTalkers == kUbxEpoch) {
                    m_countedTime = gnss.time;
                    m_countedTalkers = bit;
                } else {
                    expected.push_back(Call::kAdvanceTtff);
                    m_bCounted = true;
                    m_countedTime = gnss.time;
                    m_countedTalkers = bit;
                }
                if (rmc.status == 'A' && rmc.latitude != 0.0 && rmc.longitude != 0.0) {
                    m_bFixed = true;
                }
            }
        }
        std::vector<Call> calls = m_calls;
        if (!calls.empty() && calls.back() == Call::kUpdateSky) {
            calls.pop_back();
        }
        Expect(std::count(calls.begin(), calls.end(), Call::kUpdateSky) == 0,
               "UpdateSky twice for a line, or before another call");
        Expect(calls == expected, "page updates differ from the line's type and checksum");
        m_bFixedBefore = m_bFixed;
        Expect(m_pipeline.IsFixed() == m_bFixed, "fixed flag differs from the TTFF rule");

        Expect(m_nMessages == (decoded && tooManyFields ? 1 : 0), "message count for the line");
        if (m_nMessages == 1) {
            Expect(m_messageText == u"[Error] : " + line, "message text");
        }

        // The decoders on their own, whatever the type and checksum.
        CMessageCounter messages;
        GsaInfo gsa;
        GsvInfo gsv;
        RmcInfo rmc;
        ParseGsa(line, gsa, &messages);
        ParseGsv(line, gsv, &messages);
        ParseRmc(line, rmc, &messages);
        // GSA and RMC take 20 fields, a GSV 21.
        Expect(messages.count == (commas >= 20 ? 2 : 0) + (commas >= 21 ? 1 : 0),
               "decoder messages for the line");
        if (commas >= 20) {
            Expect(messages.text == u"[Error] : " + line, "decoder message text");
            Expect(gsa == GsaInfo{} && rmc == RmcInfo{}, "record not zero after a 20th comma");
        }
        if (commas >= 21) {
            Expect(gsv == GsvInfo{}, "GSV record not zero after a 21st comma");
        }
        GsaInfo again;
        ParseGsa(line, again, nullptr);  // no sink: no message, the same record
        Expect(Same(again, gsa), "GSA record depends on the message sink");
        if (!expected.empty() && expected[0] == Call::kSignalGsa) {
            Expect(Same(gsa, m_gsa), "GSA record differs between pipeline and decoder");
        } else if (!expected.empty() && expected[0] == Call::kSignalGsv) {
            Expect(gsv == m_gsv, "GSV record differs between pipeline and decoder");
        } else if (!expected.empty()) {
            Expect(Same(rmc, m_rmc), "RMC record differs between pipeline and decoder");
        }
    }

    CSentencePipeline m_pipeline;
    CByteRing m_ring;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    std::size_t m_chunk = 1024;
    bool m_bReenter = false;
    int m_nDepth = 0;

    std::vector<std::u16string> m_lines;
    std::vector<Call> m_calls;
    int m_nMessages = 0;
    std::u16string m_messageText;
    GsaInfo m_gsa;
    GsvInfo m_gsv;
    RmcInfo m_rmc;
    bool m_bFixed = false;
    bool m_bFixedBefore = false;
    bool m_bCounted = false;  // the epoch last counted for the TTFF, and its talkers
    std::string m_countedTime;
    unsigned m_countedTalkers = 0;
    GnssSky m_sky;  // as last handed to UpdateSky
    std::string m_failure;
};
