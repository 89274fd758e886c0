// Checks the UBX decoding against gpsd on the recorded logs of u-blox
// receivers in the binary protocol.
//
// Each NAME.log in testdata/ubx/ has gpsd's output beside it (NAME.log.chk):
// NMEA sentences gpsd made itself and its JSON reports. The NMEA lines are
// gpsd's own and not compared; its reports are: every TPV against our fix of
// the navigation epoch of the same time (mode, position, altitude), every
// SKY with satellites against our sky of the epoch of the same time
// (satellites by gnssid/svid, elevation, azimuth, C/N0 and used).
//
// Where gpsd's policy makes a field impossible to compare, the comparison
// names one of the rules below and checks what can still be checked; the
// count of each rule's use is printed per log.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nmea/GnssNumbering.h"
#include "tests/ChkJson.h"
#include "tests/ChkOracle.h"
#include "tests/RecordedLogs.h"
#include "tests/ubx/UbxLogFeed.h"
#include "ubx/CUbxDecoder.h"
#include "ubx/UbxTime.h"

namespace {

namespace fs = std::filesystem;

enum class Rule {
    kHarnessSkipsComments,
    kTpvWithoutTime,
    kTpvOfNoEpoch,
    kNoFixNoPosition,
    kSkyWithoutTime,
    kSkyOfNoEpoch,
    kSignalReport,
    kSignalUsed,
    kLeapSecondsAssumed,
    kNoPositionOmitted,
    kEpochWithoutTpv,
    kUntrackedNoSignal,
};

using RuleInfo = ChkRule<Rule>;

constexpr RuleInfo kRules[] = {
    {Rule::kHarnessSkipsComments, "HarnessSkipsComments",
     "gpsd's test harness drops the '#' lines at the top of a log before it feeds it; they are "
     "not the receiver's"},
    {Rule::kTpvWithoutTime, "TpvWithoutTime",
     "gpsd sends a TPV without a time for messages before the first epoch with a time (NAV-DOP, "
     "NAV-TIMEGPS); it has no epoch to meet"},
    {Rule::kTpvOfNoEpoch, "TpvOfNoEpoch",
     "gpsd sends a TPV after other messages of an epoch too (NAV-DOP, NAV-CLOCK, NAV-TIMEUTC) "
     "and after NAV-SOL where NAV-PVT makes the epochs; a TPV whose time no navigation epoch of "
     "ours has is not compared"},
    {Rule::kNoFixNoPosition, "NoFixNoPosition",
     "gpsd keeps the last position in a TPV of an epoch without a valid fix (mode 1); ours "
     "gives none then, so only the mode is compared"},
    {Rule::kSkyWithoutTime, "SkyWithoutTime",
     "gpsd sends a SKY without a time before its first epoch with a time; it has no epoch to "
     "meet"},
    {Rule::kSkyOfNoEpoch, "SkyOfNoEpoch",
     "gpsd stamps a SKY with the time of its last TPV; a SKY whose time no epoch of ours has "
     "(the satellites came before the log's first epoch with a time) is not compared"},
    {Rule::kSignalReport, "SignalReport",
     "gpsd makes a second SKY of each NAV-SIG, one entry per satellite with the C/N0 of one of "
     "its signals; ours shows every signal, so each of gpsd's C/N0 must be one of ours"},
    {Rule::kSignalUsed, "SignalUsed",
     "gpsd's SKY of a NAV-SIG says used when that signal was used; ours says used as NAV-SAT "
     "says of the satellite, so that 'used' is not compared"},
    {Rule::kLeapSecondsAssumed, "LeapSecondsAssumed",
     "NAV-SOL carries GPS time; a receiver that sends no NAV-TIMEUTC leaves the leap seconds to "
     "the monitor's table, as gpsd's own"},
    {Rule::kNoPositionOmitted, "NoPositionOmitted",
     "gpsd leaves 'el' and 'az' out for a satellite whose position the receiver does not know "
     "(elevation out of -90..90); ours are then -1"},
    {Rule::kEpochWithoutTpv, "EpochWithoutTpv",
     "gpsd reports an epoch when it takes the cycle for ended (by the next epoch's first message "
     "or NAV-EOE); the log's last epoch, and an epoch of a receiver answering polls in between, "
     "get no TPV, so that epoch of ours has nothing to meet"},
    {Rule::kUntrackedNoSignal, "UntrackedNoSignal",
     "gpsd gives 'ss' 0 for a signal the receiver does not track (C/N0 0); ours has no SNR "
     "there (-1), as an empty NMEA field gives"},
};

std::vector<Json> ReadReports(const fs::path& chk) {
    std::ifstream in(chk);
    std::vector<Json> reports;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '{') {
            continue;  // gpsd's own NMEA
        }
        std::optional<Json> json = JsonReader(line).Read();
        EXPECT_TRUE(json.has_value()) << chk << ": " << line;
        if (json) {
            reports.push_back(std::move(*json));
        }
    }
    return reports;
}

// gpsd's "2007-12-23T23:11:19.999Z" as ms since 1970.
std::int64_t ParseIso(const std::string& t) {
    const int year = std::stoi(t.substr(0, 4));
    const int month = std::stoi(t.substr(5, 2));
    const int day = std::stoi(t.substr(8, 2));
    const int hour = std::stoi(t.substr(11, 2));
    const int minute = std::stoi(t.substr(14, 2));
    const double second = std::stod(t.substr(17));
    return DaysFromCivil(year, month, day) * 86400000 + (hour * 3600 + minute * 60) * 1000LL +
           std::llround(second * 1000.0);
}

struct Decoded {
    std::vector<UbxFix> epochs;
    // The sky at the end of each epoch's satellite messages, by the time of
    // the epoch.
    std::map<std::string, GnssSky> skies;
    int comments = 0;
    bool timeUtc = false;
    CUbxDecoder::Counts counts;
};

Decoded Decode(const fs::path& log) {
    Decoded d;
    std::optional<std::int64_t> epochTime;
    std::uint64_t badFrames = 0;
    d.counts = CUbxLogFeed::Feed(
        log, d.comments,
        [&](const CUbxDecoder& decoder, unsigned change) {
            if (change & CUbxDecoder::kEpoch) {
                d.epochs.push_back(decoder.Fix());
                epochTime =
                    decoder.Fix().hasTime ? std::optional(decoder.Fix().utcMs) : std::nullopt;
            }
            // The sky of an epoch: as it stands after its satellite messages
            // (a sky they leave as it was is handed on no more).
            if ((change & (CUbxDecoder::kSky | CUbxDecoder::kEpoch)) && epochTime) {
                d.skies[IsoTime(*epochTime)] = decoder.Sky();
            }
            for (const auto& [name, count] : decoder.MessageCounts()) {
                d.timeUtc = d.timeUtc || name == "NAV-TIMEUTC";
            }
        },
        &badFrames);
    EXPECT_EQ(badFrames, 0u) << log << ": frames with a bad checksum";
    return d;
}

std::optional<GnssSystem> FromGnssId(double id) {
    return SystemOfGnssId(static_cast<int>(id));
}

class UbxChkOracle : public testing::TestWithParam<std::string> {};

TEST_P(UbxChkOracle, AgreesWithGpsd) {
    const fs::path log = kTestData / "ubx" / GetParam();
    ASSERT_TRUE(fs::exists(log)) << log << " is missing";
    const fs::path chk = log.string() + ".chk";
    ASSERT_TRUE(fs::exists(chk)) << log << " has no .chk beside it";

    std::map<Rule, int> uses;
    std::map<std::string, int> compared;
    const Decoded ours = Decode(log);
    uses[Rule::kHarnessSkipsComments] = ours.comments;
    EXPECT_EQ(ours.counts.damaged, 0u) << GetParam() << ": a frame of a decoded message refused";
    ASSERT_FALSE(ours.epochs.empty()) << GetParam() << ": no navigation epoch";

    std::map<std::int64_t, const UbxFix*> byTime;
    for (const UbxFix& f : ours.epochs) {
        if (f.hasTime) {
            byTime[f.utcMs] = &f;
        }
    }
    std::map<std::int64_t, bool> met;

    const std::vector<Json> reports = ReadReports(chk);
    for (const Json& r : reports) {
        const std::string where = GetParam() + ": " + r.Text("class") + " " + r.Text("time");
        if (r.Text("class") == "TPV") {
            const std::string time = r.Text("time");
            if (time.empty()) {
                ++uses[Rule::kTpvWithoutTime];
                continue;
            }
            const auto found = byTime.find(ParseIso(time));
            if (found == byTime.end()) {
                ++uses[Rule::kTpvOfNoEpoch];
                continue;
            }
            const UbxFix& fix = *found->second;
            met[fix.utcMs] = true;
            if (std::string(fix.source) == "NAV-SOL" && !ours.timeUtc) {
                ++uses[Rule::kLeapSecondsAssumed];
            }
            ++compared["TPV time"];
            const int mode = static_cast<int>(r.Number("mode").value_or(0));
            EXPECT_EQ(fix.mode, mode) << where << ": mode";
            ++compared["TPV mode"];
            if (fix.mode < 2) {
                ++uses[Rule::kNoFixNoPosition];
                continue;
            }
            const std::optional<double> lat = r.Number("lat");
            const std::optional<double> lon = r.Number("lon");
            ASSERT_TRUE(lat && lon) << where << ": TPV of a fix without position";
            EXPECT_NEAR(fix.latitude, *lat, 1e-7) << where;
            EXPECT_NEAR(fix.longitude, *lon, 1e-7) << where;
            ++compared["TPV position"];
            if (const std::optional<double> hae = r.Number("altHAE")) {
                EXPECT_NEAR(fix.altitudeHae, *hae, 0.02) << where << ": altHAE";
                ++compared["TPV altHAE"];
            }
            if (const std::optional<double> msl = r.Number("altMSL");
                msl && !std::isnan(fix.altitudeMsl)) {
                EXPECT_NEAR(fix.altitudeMsl, *msl, 0.002) << where << ": altMSL";
                ++compared["TPV altMSL"];
            }
        } else if (r.Text("class") == "SKY" && r.Find("satellites") != nullptr) {
            const std::string time = r.Text("time");
            if (time.empty()) {
                ++uses[Rule::kSkyWithoutTime];
                continue;
            }
            const auto found = ours.skies.find(IsoTime(ParseIso(time)));
            if (found == ours.skies.end()) {
                ++uses[Rule::kSkyOfNoEpoch];
                continue;
            }
            const GnssSky& sky = found->second;
            const Json& satellites = *r.Find("satellites");
            bool signalReport = false;
            for (const Json& s : satellites.items) {
                signalReport = signalReport || s.Find("freqid") != nullptr;
            }
            if (signalReport) {
                ++uses[Rule::kSignalReport];
            }
            std::map<std::pair<int, int>, const SkySatellite*> got;
            for (const SkySatellite& s : sky.satellites) {
                got[{static_cast<int>(s.system), s.prn}] = &s;
            }
            std::vector<std::pair<int, int>> wantedKeys;
            for (const Json& s : satellites.items) {
                const std::optional<GnssSystem> system = FromGnssId(s.Number("gnssid").value_or(-1));
                ASSERT_TRUE(system.has_value()) << where;
                const std::pair<int, int> key{static_cast<int>(*system),
                                              static_cast<int>(s.Number("svid").value_or(0))};
                wantedKeys.push_back(key);
                const auto sat = got.find(key);
                if (sat == got.end()) {
                    ADD_FAILURE() << where << ": gpsd's satellite " << key.first << "/"
                                  << key.second << " is not in our sky";
                    continue;
                }
                const std::string who = where + ": " +
                                        std::string(GnssSystemName(sat->second->system)) + " " +
                                        std::to_string(sat->second->prn);
                const std::optional<double> el = s.Number("el");
                const std::optional<double> az = s.Number("az");
                if (el && az) {
                    EXPECT_EQ(sat->second->elevation, *el) << who;
                    EXPECT_EQ(sat->second->azimuth, *az) << who;
                    ++compared["elevation and azimuth"];
                } else {
                    ++uses[Rule::kNoPositionOmitted];
                    EXPECT_EQ(sat->second->elevation, -1) << who;
                    EXPECT_EQ(sat->second->azimuth, -1) << who;
                }
                double ss = s.Number("ss").value_or(-999);
                if (ss == 0) {
                    ++uses[Rule::kUntrackedNoSignal];
                    ss = -1;
                }
                const bool one = std::any_of(sat->second->snr.begin(), sat->second->snr.end(),
                                             [ss](const BandSnr& b) { return b.snr == ss; });
                EXPECT_TRUE(one) << who << ": gpsd's ss " << ss;
                ++compared["C/N0"];
                const Json* used = s.Find("used");
                ASSERT_NE(used, nullptr) << who;
                if (signalReport) {
                    ++uses[Rule::kSignalUsed];
                } else {
                    EXPECT_EQ(sat->second->used, used->boolean) << who << ": used";
                    ++compared["used"];
                }
            }
            if (!signalReport) {
                // gpsd's list of a NAV-SAT or NAV-SVINFO is every satellite of ours.
                std::sort(wantedKeys.begin(), wantedKeys.end());
                std::vector<std::pair<int, int>> gotKeys;
                for (const auto& [k, v] : got) {
                    gotKeys.push_back(k);
                }
                EXPECT_EQ(gotKeys, wantedKeys) << where << ": satellites (system, number)";
            }
            ++compared["skies"];
        }
    }
    int metEpochs = 0;
    for (const UbxFix& f : ours.epochs) {
        if (f.valid && f.hasTime) {
            metEpochs += met[f.utcMs] ? 1 : 0;
            if (!met[f.utcMs]) {
                ++uses[Rule::kEpochWithoutTpv];
            }
        }
    }

    PrintCompared(GetParam(), compared, uses, kRules);
    // Times read wrongly would leave our epochs and gpsd's TPVs apart.
    EXPECT_GT(metEpochs, uses[Rule::kEpochWithoutTpv]) << GetParam() << ": most epochs unmet";
    EXPECT_GT(compared["TPV position"], 0) << GetParam() << ": no position compared";
    EXPECT_GT(compared["skies"], 0) << GetParam() << ": no sky compared";
}

INSTANTIATE_TEST_SUITE_P(RecordedLogs, UbxChkOracle, testing::ValuesIn(UbxLogNames()),
                         ChkLogTestName);

}  // namespace
