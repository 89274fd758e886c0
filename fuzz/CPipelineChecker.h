#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "nmea/SentenceDecoders.h"
#include "serial/CByteRing.h"

// Feeds one byte sequence through the receive ring and the sentence pipeline
// and checks what reaches the sink against what must hold for any input:
// every line reaches AppendText exactly once, after the page updates of its
// type; a line holds no NUL, at most one "$" (as its first character) and at
// most kMaxLineLength characters; records are decoded only from lines whose
// checksum holds; the "[Error] : " message comes with an all-zero record; the
// TTFF count stops at the first fix. Every line is also given to the three
// decoders directly, since random bytes rarely carry a valid checksum.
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
            ++m_nDepth;
            StoreChunk();
            m_pipeline.OnGpsData(m_ring);
            --m_nDepth;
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
        if (m_rmc.status == 'A' && m_rmc.latitude != 0.0 && m_rmc.longitude != 0.0) {
            m_bFixed = true;
        }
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
        kAdvanceTtff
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
        const bool tooManyFields = CommasBeforeStar(line) >= 20;
        std::vector<Call> expected;
        if (ok && line.starts_with(u"$GPGSA")) {
            expected = {Call::kSignalGsa, Call::kSatelliteGsa};
        } else if (ok && line.starts_with(u"$GPGSV")) {
            const int k = GetGsvMessageNumber(line);
            Expect(k >= 0 && k <= 9, "GSV message number out of 0..9");
            if (k >= 1 && k <= 3) {
                expected = {Call::kSignalGsv, Call::kSatelliteGsv};
            }
        } else if (ok && line.starts_with(u"$GPRMC")) {
            expected = {Call::kSatelliteRmc};
            if (!m_bFixedBefore) {
                expected.push_back(Call::kAdvanceTtff);
            }
        }
        Expect(m_calls == expected, "page updates differ from the line's type and checksum");
        m_bFixedBefore = m_bFixed;
        Expect(m_pipeline.IsFixed() == m_bFixed, "fixed flag differs from the TTFF rule");

        const bool decoded = !expected.empty();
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
        Expect(messages.count == (tooManyFields ? 3 : 0), "decoder messages for the line");
        if (tooManyFields) {
            Expect(messages.text == u"[Error] : " + line, "decoder message text");
            Expect(gsa == GsaInfo{} && gsv == GsvInfo{} && rmc == RmcInfo{},
                   "record not zero after a 20th comma");
        }
        GsaInfo again;
        ParseGsa(line, again, nullptr);  // no sink: no message, the same record
        Expect(Same(again, gsa), "GSA record depends on the message sink");
        if (decoded && expected[0] == Call::kSignalGsa) {
            Expect(Same(gsa, m_gsa), "GSA record differs between pipeline and decoder");
        } else if (decoded && expected[0] == Call::kSignalGsv) {
            Expect(gsv == m_gsv, "GSV record differs between pipeline and decoder");
        } else if (decoded) {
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
    std::string m_failure;
};
