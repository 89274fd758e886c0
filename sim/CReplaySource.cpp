#include "sim/CReplaySource.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "ubx/CUbxFramer.h"

namespace {

// GGA and RMC begin an epoch again: the bit of each, 0 for other lines.
unsigned EpochSentence(std::string_view line) {
    if (line.size() < 7 || line[0] != '$' || line[6] != ',') {
        return 0;
    }
    const std::string_view type = line.substr(3, 3);
    return type == "GGA" ? 1u : type == "RMC" ? 2u : 0u;
}

// A GGA or RMC whose time field is empty: an epoch of a receiver that does
// not know the time yet.
bool UntimedEpochSentence(std::string_view line) {
    return EpochSentence(line) != 0 && line.size() > 7 && (line[7] == ',' || line[7] == '*');
}

// The time of day, in seconds, of a sentence that carries one.
std::optional<double> TimeOfDay(std::string_view line) {
    if (line.size() < 7 || line[0] != '$') {
        return std::nullopt;
    }
    const std::string_view type = line.substr(3, 4);
    int field = 0;
    if (type == "GGA," || type == "RMC," || type == "ZDA,") {
        field = 1;
    } else if (type == "GLL,") {
        field = 5;
    } else {
        return std::nullopt;
    }
    std::size_t pos = 0;
    for (int i = 0; i < field; ++i) {
        pos = line.find(',', pos);
        if (pos == std::string_view::npos) {
            return std::nullopt;
        }
        ++pos;
    }
    const std::string_view t = line.substr(pos);
    if (t.size() < 6) {
        return std::nullopt;
    }
    int digits[6];
    for (int i = 0; i < 6; ++i) {
        if (t[i] < '0' || t[i] > '9') {
            return std::nullopt;
        }
        digits[i] = t[i] - '0';
    }
    const int h = digits[0] * 10 + digits[1];
    const int m = digits[2] * 10 + digits[3];
    const int s = digits[4] * 10 + digits[5];
    if (h > 23 || m > 59 || s > 60) {
        return std::nullopt;
    }
    double fraction = 0.0;
    if (t.size() > 7 && t[6] == '.') {
        double scale = 0.1;
        for (std::size_t i = 7; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            fraction += (t[i] - '0') * scale;
            scale /= 10.0;
        }
    }
    return h * 3600.0 + m * 60.0 + s + fraction;
}

// The epoch of a UBX navigation frame (NAV-PVT, NAV-SOL), as seconds of the
// GPS day from its time of week: the time stamp of a log of frames alone.
std::optional<double> FrameTime(std::string_view frame) {
    if (frame.size() < 10 || static_cast<unsigned char>(frame[0]) != 0xB5 ||
        static_cast<unsigned char>(frame[1]) != 0x62 || frame[2] != 0x01 ||
        (frame[3] != 0x07 && frame[3] != 0x06)) {
        return std::nullopt;
    }
    std::uint32_t iTow = 0;
    for (int i = 0; i < 4; ++i) {
        iTow |= static_cast<std::uint32_t>(static_cast<unsigned char>(frame[6 + i])) << (8 * i);
    }
    return static_cast<double>(iTow % 86400000u) / 1000.0;
}

}  // namespace

bool CReplaySource::IsPlayable(const std::string& path, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || access(path.c_str(), R_OK) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ||
        S_ISFIFO(st.st_mode)) {
        return true;
    }
    error = path + (S_ISDIR(st.st_mode) ? " is a folder" : " is no file") +
            ", not a recorded log (a file, a device or a pipe)";
    return false;
}

bool CReplaySource::Load(const std::string& path, double rate, std::string& error) {
    if (!IsPlayable(path, error)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    LoadText(text.str(), rate);
    return true;
}

void CReplaySource::LoadText(std::string_view text, double rate) {
    m_steps.clear();
    m_next = 0;
    std::vector<std::string> lines;
    bool anyTime = false;
    bool anyFrameTime = false;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (line[0] == '#') {
            // The marker line of a received UBX frame gives the frame back.
            std::string frame;
            if (ParseUbxMarkerLine(line, frame)) {
                anyFrameTime = anyFrameTime || FrameTime(frame).has_value();
                lines.push_back(std::move(frame));
            }
            continue;
        }
        lines.emplace_back(line);
        anyTime = anyTime || TimeOfDay(line).has_value();
    }
    // Frames are timed by their epochs only in a log without sentence time
    // stamps: the two clocks differ by the leap seconds.
    const auto timeOf = [anyTime](std::string_view line) {
        return anyTime ? TimeOfDay(line) : FrameTime(line);
    };
    if (rate <= 0.0 && !anyTime && !anyFrameTime) {
        rate = kDefaultRate;
    }
    if (rate > 0.0) {
        for (std::string& line : lines) {
            m_steps.push_back({m_steps.empty() ? 0.0 : 1.0 / rate, std::move(line)});
        }
        return;
    }
    // An epoch whose GGA and RMC have no time (a receiver without a fix)
    // begins where its GGA or RMC comes again. Such epochs share the time to
    // the next stamped one with it, or take the last epoch's length.
    std::optional<double> current;
    std::vector<std::size_t> untimed;  // steps of epochs without a time, not paced yet
    double epoch = 1.0;                // the last epoch's length
    unsigned seen = 0;                 // the epoch sentences of the step so far
    const auto pace = [&](double share) {
        for (const std::size_t i : untimed) {
            m_steps[i].delay = share;
        }
        untimed.clear();
    };
    for (const std::string& line : lines) {
        const std::optional<double> t = timeOf(line);
        bool newStep = m_steps.empty();
        double delay = 0.0;
        if (t && current) {
            double d = *t - *current;
            if (d < -43200.0) {
                d += 86400.0;  // past midnight
            }
            if (d > 0.0) {
                newStep = true;
                delay = std::min(d / static_cast<double>(untimed.size() + 1), kMaxDelay);
                pace(delay);
                epoch = delay;
                current = t;
            } else if (d < -2.0) {
                // The clock went back (a restart of the receiver): one second.
                newStep = true;
                pace(epoch);
                delay = 1.0;
                current = t;
            }
        } else if (t) {
            current = t;
            if (!untimed.empty()) {
                newStep = true;
                pace(epoch);
                delay = epoch;
            }
        } else if (!newStep && UntimedEpochSentence(line) && (seen & EpochSentence(line)) != 0) {
            newStep = true;
            untimed.push_back(m_steps.size());
        }
        if (newStep) {
            m_steps.push_back({delay, std::string()});
            seen = 0;
        }
        seen |= EpochSentence(line);
        m_steps.back().bytes += line;
    }
    pace(epoch);
}

bool CReplaySource::Next(bool loop, Step& step) {
    if (m_steps.empty()) {
        return false;
    }
    if (m_next == m_steps.size()) {
        if (!loop) {
            return false;
        }
        m_next = 0;
        step = m_steps[m_next++];
        step.delay = 1.0;
        return true;
    }
    step = m_steps[m_next++];
    return true;
}
