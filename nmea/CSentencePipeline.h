#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "nmea/ISentenceSink.h"
#include "nmea/RmcInfo.h"

// The user-interface end of the receive path: takes the bytes waiting in the
// receive ring, joins them into lines ("$" restarts a line, the line feed ends
// it), checks each line's checksum, decodes $GPGSA, $GPGSV (messages 1 to 3)
// and $GPRMC into the current records, hands them to the sink, counts the
// TTFF, and last hands every line to the sink's AppendText.
class CSentencePipeline {
public:
    // A line that reaches this many characters without a line feed is handed
    // on as it stands (shown raw, decodes nothing) and a new one is started,
    // so a stream without line feeds cannot grow memory without end.
    static constexpr std::size_t kMaxLineLength = 4096;

    explicit CSentencePipeline(ISentenceSink& sink);

    // Takes GetCount() bytes once, at entry, with exactly that many Get calls;
    // bytes that arrive meanwhile wait for the next notification. May be
    // re-entered from the sink's message box.
    template <class Ring>
    void OnGpsData(Ring& ring) {
        const int n = ring.GetCount();
        for (int i = 0; i < n; ++i) {
            std::uint8_t b = 0;
            if (ring.Get(b)) {
                OnByte(b);
            }
        }
    }

    // One received byte: the framing step of OnGpsData. A byte of value 0 is
    // dropped, "$" starts a new line, the byte becomes the character of the
    // same value, and the line feed hands the line on.
    void OnByte(std::uint8_t b) {
        if (b == 0) {
            return;
        }
        if (b == '$') {
            m_strLine.clear();
        }
        m_strLine.push_back(static_cast<char16_t>(b));
        if (b == '\n' || m_strLine.size() >= kMaxLineLength) {
            EndLine();
        }
    }

    void HandleSentence(std::u16string line);
    static bool VerifyChecksum(const std::u16string& line);

    // The line being assembled is emptied at start-up (and only then, besides
    // the framing itself: opening or closing the port leaves it alone).
    void ClearLine() { m_strLine.clear(); }
    const std::u16string& Line() const { return m_strLine; }

    bool IsFixed() const { return m_bFixed; }
    void ClearFixed() { m_bFixed = false; }

    const GsaInfo& Gsa() const { return m_gsaInfo; }
    const GsvInfo& Gsv(int slot) const { return m_gsvInfo[slot - 1]; }  // slot 1..3
    const RmcInfo& Rmc() const { return m_rmcInfo; }

private:
    // Passes the decoders' messages on, but never opens a second box while one
    // is open (the box runs an event loop, so a stream of bad sentences could
    // otherwise nest boxes without bound).
    class CMessageGuard : public IMessageSink {
    public:
        explicit CMessageGuard(IMessageSink& target) : m_target(target) {}
        void ShowMessage(const std::u16string& text) override;

    private:
        IMessageSink& m_target;
        bool m_bOpen = false;
    };

    void EndLine();
    void AdvanceTtffStep();

    ISentenceSink& m_sink;
    CMessageGuard m_messages;
    std::u16string m_strLine;
    GsaInfo m_gsaInfo;
    GsvInfo m_gsvInfo[3];
    RmcInfo m_rmcInfo;
    bool m_bFixed = false;
};
