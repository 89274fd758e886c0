#include "tools/CResetLogScanner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "json/JsonText.h"
#include "nmea/CSentencePipeline.h"

namespace {

constexpr double kNoTimeout = 1e300;  // a log is measured to its end


}  // namespace

CResetLogScanner::CResetLogScanner(Ended ended)
    : m_ended(std::move(ended)), m_meter([] { return 0.0; }, [] { return std::int64_t{0}; }) {
    m_meter.SetFinished([this](const TtffRun& run) {
        if (m_current) {
            m_current->run = run;
            if (!run.HasFix()) {
                // A log's record of a reset gives the satellites of its fix only.
                m_current->run.used = -1;
                m_current->run.inView = -1;
            }
            EndCurrent();
        }
    });
}

void CResetLogScanner::EndCurrent() {
    if (m_current) {
        const Reset reset = std::move(*m_current);
        m_current.reset();
        m_ended(reset);
    }
}

bool CResetLogScanner::ParseMarker(const std::string& line, std::string& time, ResetKind& kind,
                                   std::string& family) {
    // "# " HH:MM:SS.mmm " sent " KIND " reset (" FAMILY "):"
    if (line.size() < 16 || line.compare(0, 2, "# ") != 0 || line[4] != ':' || line[7] != ':' ||
        line[10] != '.' || line.compare(14, 6, " sent ") != 0) {
        return false;
    }
    const std::size_t kindEnd = line.find(" reset (", 20);
    const std::size_t familyEnd = line.find("):", kindEnd == std::string::npos ? 0 : kindEnd);
    if (kindEnd == std::string::npos || familyEnd == std::string::npos ||
        !ParseResetKind(std::string_view(line).substr(20, kindEnd - 20), kind)) {
        return false;
    }
    time = line.substr(2, 12);
    family = line.substr(kindEnd + 8, familyEnd - kindEnd - 8);
    return true;
}

void CResetLogScanner::Feed(const std::uint8_t* data, std::size_t n) {
    const char* p = reinterpret_cast<const char*>(data);
    const char* const end = p + n;
    // A line ends at its line feed or, as the framing cuts it, at its
    // longest; what follows starts the next line.
    constexpr std::size_t kMax = CSentencePipeline::kMaxLineLength;
    if (!m_meter.Running()) {
        // Between runs no line counts: only the line under way is kept, for a
        // run that a marker starts before that line ends.
        if (const auto* lf = static_cast<const char*>(memrchr(p, '\n', n))) {
            m_line.assign(lf + 1, end);
        } else {
            m_line.append(p, end);
        }
        if (m_line.size() >= kMax) {
            m_line.erase(0, m_line.size() - m_line.size() % kMax);
        }
        return;
    }
    while (p < end) {
        const std::size_t room = kMax - m_line.size();
        const std::size_t left = static_cast<std::size_t>(end - p);
        const char* const lineFeed =
            static_cast<const char*>(std::memchr(p, '\n', std::min(left, room)));
        const char* const stop = lineFeed ? lineFeed + 1 : p + std::min(left, room);
        m_line.append(p, stop);
        p = stop;
        if (lineFeed || m_line.size() >= kMax) {
            OnLine(m_line);
            m_line.clear();
        }
    }
}

void CResetLogScanner::Finish() {
    if (!m_line.empty()) {
        OnLine(m_line);
        m_line.clear();
    }
    m_meter.End(RunResult::Stopped, "the log ends before a fix");
    EndCurrent();
}

void CResetLogScanner::OnMarker(const std::string& line) {
    Reset reset;
    ResetKind kind = ResetKind::Cold;
    if (!ParseMarker(line, reset.time, kind, reset.family)) {
        return;
    }
    m_meter.End(RunResult::Stopped, "the next reset came before a fix");
    EndCurrent();
    m_current = std::move(reset);
    m_meter.Begin(kind, ++m_nResets, kNoTimeout);
    m_current->run = m_meter.Run();
}

void CResetLogScanner::OnLine(const std::string& line) {
    // Between a fix and the next reset no sentence changes anything.
    if (!m_meter.Running()) {
        return;
    }
    // A line may hold a sentence after other text, as the framing sees it.
    const std::size_t dollar = line.rfind('$');
    if (dollar == std::string::npos) {
        return;
    }
    std::u16string text;
    for (std::size_t i = dollar; i < line.size(); ++i) {
        text += static_cast<char16_t>(static_cast<unsigned char>(line[i]));
    }
    m_meter.OnLine(text);
}

std::string CResetLogScanner::Json(const Reset& r) {
    const TtffRun& run = r.run;
    return "{\"reset\":" + JsonString(ResetKindName(run.reset)) + ",\"family\":" +
           JsonString(r.family) + ",\"time\":" + JsonString(r.time) + ",\"result\":" +
           JsonString(RunResultName(run.result)) + ",\"rmc_count\":" + std::to_string(run.rmcCount) +
           ",\"receiver_ttff_s\":" + JsonNumber(run.receiverSeconds, 3) +
           ",\"used\":" + (run.used < 0 ? "null" : std::to_string(run.used)) +
           ",\"in_view\":" + (run.inView < 0 ? "null" : std::to_string(run.inView)) +
           ",\"hdop\":" + JsonNumber(run.hdop, 2) + ",\"latitude\":" +
           JsonNumber(run.latitude, 7) + ",\"longitude\":" + JsonNumber(run.longitude, 7) +
           ",\"reason\":" + JsonString(run.reason) + "}";
}
