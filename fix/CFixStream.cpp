#include "fix/CFixStream.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "nmea/FixSentenceDecoder.h"

namespace {

using Type = FixSentence::Type;

const char* Letters(Type type) {
    switch (type) {
        case Type::Gga:
            return "GGA";
        case Type::Rmc:
            return "RMC";
        case Type::Gsa:
            return "GSA";
        case Type::Gst:
            return "GST";
        case Type::Vtg:
            return "VTG";
        case Type::Gns:
            return "GNS";
        case Type::Gll:
            return "GLL";
        case Type::Zda:
            return "ZDA";
    }
    return "";
}

std::string KeyOf(const FixSentence& s) {
    return s.talker + Letters(s.type);
}

// Two times of one epoch: talkers write the fraction to two or three digits.
bool SameTime(double a, double b) {
    return std::fabs(a - b) < 0.01;
}

constexpr double kKnot = 1852.0 / 3600.0;  // m/s

// GGA's fix quality for GNS's modes, one letter per constellation: that of
// the best of them (RTK fixed, RTK float, precise, differential, autonomous,
// estimated, manual, simulated; 0 when every one is 'N'); -1 without modes.
int QualityOf(const std::string& modes) {
    if (modes.empty()) {
        return -1;
    }
    constexpr std::pair<char, int> kBest[] = {{'R', 4}, {'F', 5}, {'P', 3}, {'D', 2},
                                              {'A', 1}, {'E', 6}, {'M', 7}, {'S', 8}};
    for (const auto& [letter, quality] : kBest) {
        if (modes.find(letter) != std::string::npos) {
            return quality;
        }
    }
    return modes.find_first_not_of('N') == std::string::npos ? 0 : -1;
}

template <class T>
void Take(std::optional<T>& to, const std::optional<T>& from) {
    if (!to && from) {
        to = from;
    }
}

}  // namespace

void CFixStream::OnLine(std::string_view line) {
    FixSentence sentence;
    if (DecodeFixSentence(line, sentence)) {
        OnSentence(sentence);
    }
}

void CFixStream::OnSentence(const FixSentence& s) {
    const std::string key = KeyOf(s);
    if (!m_sentences.empty()) {
        bool ends = m_sentences.size() >= kMaxSentences;
        if (s.utcSeconds && m_epochTime) {
            ends = ends || !SameTime(*s.utcSeconds, *m_epochTime);
        } else if (s.type != Type::Gsa && CountOf(key) > 0) {
            ends = true;
        }
        if (ends) {
            // Only an epoch that makes a record teaches where epochs end: a
            // GLL or GSA left alone by a damaged line would end the next
            // epoch at its first sentence.
            if (HasNavigation()) {
                m_ending = Ending{m_keys.back(), CountOf(m_keys.back())};
            }
            Emit();
        }
    }
    if (m_sentences.empty() && m_emittedTime && s.utcSeconds &&
        SameTime(*s.utcSeconds, *m_emittedTime)) {
        // The epoch handed on early was not complete: its ending is learnt
        // again, and the late sentence is left out (its epoch is reported).
        m_ending.reset();
        m_emittedTime.reset();
        return;
    }
    m_emittedTime.reset();
    m_sentences.push_back(s);
    m_keys.push_back(key);
    if (!m_epochTime && s.utcSeconds) {
        m_epochTime = s.utcSeconds;
    }
    if (m_ending && key == m_ending->key && CountOf(key) == m_ending->count) {
        const std::optional<double> time = m_epochTime;
        Emit();
        m_emittedTime = time;
    }
}

void CFixStream::OnRecord(FixRecord fix) {
    Flush();
    if (!fix.climb) {
        FillClimb(fix);
    }
    m_sink.OnFix(fix);
    m_previous = std::move(fix);
}

void CFixStream::Flush() {
    if (!m_sentences.empty()) {
        Emit();
    }
}

void CFixStream::Clear() {
    m_sentences.clear();
    m_keys.clear();
    m_epochTime.reset();
    m_ending.reset();
    m_emittedTime.reset();
    m_previous.reset();
}

std::size_t CFixStream::CountOf(const std::string& key) const {
    return static_cast<std::size_t>(std::count(m_keys.begin(), m_keys.end(), key));
}

bool CFixStream::HasNavigation() const {
    // An epoch is a position or its absence: GGA, RMC or GNS tell which.
    // The other sentences alone (the end of a log, a receiver that sends
    // only GSA, a ZDA) make none; nor does a GLL, which some receivers send
    // with a time of its own between the epochs.
    return std::any_of(m_sentences.begin(), m_sentences.end(), [](const FixSentence& s) {
        return s.type == Type::Gga || s.type == Type::Rmc || s.type == Type::Gns;
    });
}

void CFixStream::Emit() {
    const bool navigation = HasNavigation();
    FixRecord fix = Join(m_sentences);
    m_sentences.clear();
    m_keys.clear();
    m_epochTime.reset();
    if (!navigation) {
        return;
    }
    FillClimb(fix);
    m_sink.OnFix(fix);
    m_previous = std::move(fix);
}

void CFixStream::FillClimb(FixRecord& fix) const {
    if (!m_previous || fix.mode != FixRecord::Mode::Fix3D ||
        m_previous->mode != FixRecord::Mode::Fix3D || !fix.utcSeconds ||
        !m_previous->utcSeconds || !fix.altitudeMsl || !m_previous->altitudeMsl) {
        return;
    }
    double dt = *fix.utcSeconds - *m_previous->utcSeconds;
    if (dt < -43200.0) {
        dt += 86400.0;  // past midnight
    }
    // Only from a fix close before: after a gap the mean climb says little.
    if (dt > 0.0 && dt <= 10.0) {
        fix.climb = (*fix.altitudeMsl - *m_previous->altitudeMsl) / dt;
    }
}

FixRecord CFixStream::Join(const std::vector<FixSentence>& sentences) {
    FixRecord fix;
    fix.source = FixRecord::Source::Nmea;
    const FixSentence* gga = nullptr;
    const FixSentence* rmc = nullptr;
    const FixSentence* vtg = nullptr;
    const FixSentence* gst = nullptr;
    const FixSentence* gns = nullptr;
    const FixSentence* gll = nullptr;
    const FixSentence* zda = nullptr;
    int gsaMode = 0;
    int gsaUsed = -1;
    int ggaUsed = -1;     // summed over the talkers' GGA
    int combinedUsed = -1;  // of a combined ($GN) GGA
    int gnsUsed = -1;     // the same of GNS
    int combinedGnsUsed = -1;
    for (const FixSentence& s : sentences) {
        const std::string key = KeyOf(s);
        if (std::find(fix.messages.begin(), fix.messages.end(), key) == fix.messages.end()) {
            fix.messages.push_back(key);
        }
        Take(fix.utcSeconds, s.utcSeconds);
        switch (s.type) {
            case Type::Gga:
                gga = gga ? gga : &s;
                if (s.used >= 0) {
                    ggaUsed = std::max(ggaUsed, 0) + s.used;
                    combinedUsed = s.talker == "GN" ? s.used : combinedUsed;
                }
                break;
            case Type::Rmc:
                rmc = rmc ? rmc : &s;
                break;
            case Type::Vtg:
                vtg = vtg ? vtg : &s;
                break;
            case Type::Gst:
                gst = gst ? gst : &s;
                break;
            case Type::Gns:
                gns = gns ? gns : &s;
                if (s.used >= 0) {
                    gnsUsed = std::max(gnsUsed, 0) + s.used;
                    combinedGnsUsed = s.talker == "GN" ? s.used : combinedGnsUsed;
                }
                break;
            case Type::Gll:
                gll = gll ? gll : &s;
                break;
            case Type::Zda:
                zda = zda ? zda : &s;
                break;
            case Type::Gsa:
                gsaMode = std::max(gsaMode, s.fixMode);
                gsaUsed = std::max(gsaUsed, 0) + s.satellitesListed;
                Take(fix.pdop, s.pdop);
                Take(fix.hdop, s.hdop);
                Take(fix.vdop, s.vdop);
                break;
        }
    }
    if (gga && gga->latitude && gga->longitude) {
        fix.latitude = gga->latitude;
        fix.longitude = gga->longitude;
    } else if (gns && gns->latitude && gns->longitude) {
        fix.latitude = gns->latitude;
        fix.longitude = gns->longitude;
    } else if (rmc && rmc->latitude && rmc->longitude) {
        fix.latitude = rmc->latitude;
        fix.longitude = rmc->longitude;
    } else if (gll && gll->latitude && gll->longitude) {
        fix.latitude = gll->latitude;
        fix.longitude = gll->longitude;
    }
    if (gga) {
        fix.quality = gga->quality;
        Take(fix.hdop, gga->hdop);
    } else if (gns) {
        fix.quality = QualityOf(gns->gnsModes);
    }
    if (gns) {
        Take(fix.hdop, gns->hdop);
    }
    // The altitudes of GGA, else of GNS (a receiver may send GNS instead, or
    // leave its GGA empty beside it).
    const FixSentence* heights = gga && (gga->altitude || !gns) ? gga : gns;
    if (heights) {
        fix.altitudeMsl = heights->altitude;
        fix.geoidSeparation = heights->geoidSeparation;
        if (heights->altitude && heights->geoidSeparation) {
            fix.altitudeEllipsoid = *heights->altitude + *heights->geoidSeparation;
        }
    }
    // The satellites used: GGA's or GNS's count (of the combined talker, or
    // summed over one sentence per constellation), or the GSA lists' when they
    // name more (NMEA before 4.11 caps GGA's at 12, and some receivers leave
    // it 0).
    fix.used = std::max({combinedUsed >= 0 ? combinedUsed : ggaUsed,
                         combinedGnsUsed >= 0 ? combinedGnsUsed : gnsUsed, gsaUsed});
    if (rmc) {
        fix.year = rmc->year;
        fix.month = rmc->month;
        fix.day = rmc->day;
        fix.modeIndicator = rmc->modeIndicator;
        if (rmc->speedKnots) {
            fix.speed = *rmc->speedKnots * kKnot;
        }
        fix.course = rmc->course;
    }
    if (zda && fix.year == 0) {
        // A receiver that sends no RMC may give the date in ZDA.
        fix.year = zda->year;
        fix.month = zda->month;
        fix.day = zda->day;
    }
    if (vtg) {
        if (!fix.speed && vtg->speedKnots) {
            fix.speed = *vtg->speedKnots * kKnot;
        } else if (!fix.speed && vtg->speedKmh) {
            fix.speed = *vtg->speedKmh / 3.6;
        }
        Take(fix.course, vtg->course);
        fix.modeIndicator = fix.modeIndicator ? fix.modeIndicator : vtg->modeIndicator;
    }
    if (gll && !fix.modeIndicator) {
        fix.modeIndicator = gll->modeIndicator;
    }
    if (gst) {
        fix.sigmaLatitude = gst->sigmaLatitude;
        fix.sigmaLongitude = gst->sigmaLongitude;
        fix.sigmaAltitude = gst->sigmaAltitude;
        fix.rangeRms = gst->rangeRms;
    }
    // The mode: a sentence that calls the position invalid wins; then the
    // GSA's mode; then what GGA's quality, GNS's modes or the status of RMC
    // or GLL imply. GNS has a fix when any constellation's mode is not 'N'.
    using Mode = FixRecord::Mode;
    const bool gnsFix = gns && gns->gnsModes.find_first_not_of('N') != std::string::npos;
    const bool gnsNoFix = gns && !gns->gnsModes.empty() && !gnsFix;
    const bool invalid = (gga && gga->quality == 0) || (rmc && rmc->status == 'V') ||
                         fix.modeIndicator == 'N' || gnsNoFix || (gll && gll->status == 'V');
    if (invalid) {
        fix.mode = Mode::NoFix;
    } else if (gsaMode != 0) {
        fix.mode = gsaMode == 3 ? Mode::Fix3D : gsaMode == 2 ? Mode::Fix2D : Mode::NoFix;
    } else if (gga && gga->quality >= 1) {
        fix.mode = gga->altitude ? Mode::Fix3D : Mode::Fix2D;
    } else if (gnsFix) {
        fix.mode = gns->altitude ? Mode::Fix3D : Mode::Fix2D;
    } else if ((rmc && rmc->status == 'A') || (gll && gll->status == 'A')) {
        fix.mode = Mode::Fix2D;
    }
    return fix;
}
