#include "nmea/CSentencePipeline.h"

#include <string_view>

#include "nmea/SentenceDecoders.h"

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

Action FindAction(std::u16string_view line) {
    for (const SentenceType& type : kSentenceTypes) {
        if (line.find(type.text) != std::u16string_view::npos) {
            return type.action;
        }
    }
    return Action::None;
}

// A line from the framing holds at most one "$", and only as its first
// character: there is the only place where a text can stand.
Action FindFramedAction(std::u16string_view line) {
    if (line.empty() || line[0] != u'$') {
        return Action::None;
    }
    for (const SentenceType& type : kSentenceTypes) {
        if (line.starts_with(type.text)) {
            return type.action;
        }
    }
    return Action::None;
}

// The two checksum characters read as "%02x" reads them: blanks skipped, an
// optional sign, then hexadecimal digits; 0 when none can be read.
unsigned ReadHex(char16_t first, char16_t second) {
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

void CSentencePipeline::EndLine() {
    // HandleSentence gets a copy: a message box it shows may let OnGpsData run
    // again and continue m_strLine, which is emptied when it returns.
    const std::u16string line(m_strLine, m_nLineLength);
    Dispatch(line, FindFramedAction(line));
    m_nLineLength = 0;
}

void CSentencePipeline::HandleSentence(std::u16string line) {
    Dispatch(line, FindAction(line));
}

void CSentencePipeline::Dispatch(const std::u16string& line, Action action) {
    const bool ok = VerifyChecksum(line);
    switch (action) {
        case Action::Gsa:
            if (ok) {
                m_gsaInfo = GsaInfo{};
                ParseGsa(line, m_gsaInfo, &m_messages);
                m_sink.SignalUpdateGsa(m_gsaInfo);
                m_sink.SatelliteUpdateGsa(m_gsaInfo);
            }
            break;
        case Action::Gsv: {
            const int k = GetGsvMessageNumber(line);
            if (ok && k >= 1 && k <= 3) {
                GsvInfo& slot = m_gsvInfo[k - 1];
                slot = GsvInfo{};
                ParseGsv(line, slot, &m_messages);
                m_sink.SignalUpdateGsv(slot);
                m_sink.SatelliteUpdateGsv(slot);
            }
            break;
        }
        case Action::Rmc:
            if (ok) {
                m_rmcInfo = RmcInfo{};
                ParseRmc(line, m_rmcInfo, &m_messages);
                m_sink.SatelliteUpdateRmc(m_rmcInfo);
                AdvanceTtffStep();
            }
            break;
        case Action::None:
            break;
    }
    m_bLastChecksumOk = ok;
    m_sink.AppendText(line);
}

void CSentencePipeline::AdvanceTtffStep() {
    if (m_bFixed) {
        return;
    }
    m_sink.AdvanceTtff();
    if (m_rmcInfo.status == 'A' && m_rmcInfo.latitude != 0.0 && m_rmcInfo.longitude != 0.0) {
        m_bFixed = true;
    }
}

bool CSentencePipeline::VerifyChecksum(const std::u16string& line) {
    const std::size_t size = line.size();
    // The first "*", and the exclusive or of the characters between the first
    // character and it.
    if (size == 0 || line[0] == u'*') {
        return false;
    }
    std::size_t star = 1;
    unsigned x = 0;
    while (star < size && line[star] != u'*') {
        x ^= line[star];
        ++star;
    }
    if (star == size) {
        return false;
    }
    // Exactly two characters must stand between the "*" and the line ending:
    // the length less one for a line feed and one for a carriage return, each
    // counted when its first occurrence lies past the first character.
    const long ending = static_cast<long>(size) - static_cast<long>(star) - 3;
    if (ending < 0 || ending > 2) {
        return false;
    }
    auto counts = [&](char16_t c) {
        if (line[0] == c) {
            return 0;
        }
        // Normally the ending itself: look there before searching the line.
        const bool found =
            line[size - 1] == c || line[size - 2] == c || line.find(c) != std::u16string::npos;
        return found ? 1 : 0;
    };
    if (counts(u'\n') + counts(u'\r') != ending) {
        return false;
    }
    return x == ReadHex(line[star + 1], line[star + 2]);
}
