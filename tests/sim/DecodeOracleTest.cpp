// The simulator's bytes decoded by the monitor's own pipeline (in-process and
// through quenvar-decode) give back the satellites, times and positions the
// simulated receiver had.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "SimTestSupport.h"
#include "nmea/CSentencePipeline.h"
#include "sim/CConstellation.h"
#include "sim/UtcTime.h"

namespace {

constexpr int kResetAt = 25;
constexpr int kSeconds = 90;

// A run that starts while more than twelve satellites are in view (so GSV
// groups of four messages occur), gets its fix, and has a cold reset.
const SimRun& TheRun() {
    static const SimRun run = [] {
        SimRunSetup setup;
        setup.receiver.seed = 2024;
        std::int64_t t = 1717243200;
        const CConstellation sky;
        for (;; t += 60) {
            int n = 0;
            for (const SatelliteLook& s : sky.Look(t + 60, 48.1173, 11.5167, 545.4)) {
                n += s.elevation > 0.0 ? 1 : 0;
            }
            if (n > 12) {
                break;
            }
        }
        setup.receiver.startTime = t;
        setup.seconds = kSeconds;
        setup.resetAt = kResetAt;
        setup.reset = ResetType::Cold;
        return RunModel(setup);
    }();
    return run;
}

int SecondsToFixAfterReset(const SimRun& run) {
    for (int i = kResetAt; i < kSeconds; ++i) {
        if (run.epochs[i].HasFix()) {
            return i - kResetAt + 1;
        }
    }
    return -1;
}

// What the pages would be given.
class CRecordingSink : public ISentenceSink {
public:
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo& gsa) override { m_gsa.push_back(gsa); }
    void SatelliteUpdateGsv(const GsvInfo& gsv) override { m_gsv.push_back(gsv); }
    void SatelliteUpdateRmc(const RmcInfo& rmc) override { m_rmc.push_back(rmc); }
    void AdvanceTtff() override { ++m_nTtff; }
    void AppendText(const std::u16string&) override { ++m_nLines; }
    void ShowMessage(const std::u16string&) override { ++m_nMessages; }

    std::vector<GsaInfo> m_gsa;
    std::vector<GsvInfo> m_gsv;
    std::vector<RmcInfo> m_rmc;
    int m_nTtff = 0;
    int m_nLines = 0;
    int m_nMessages = 0;
};

void ExpectRmcMatches(const RmcInfo& rmc, const SimEpoch& e) {
    const UtcTime t = UtcTime::FromUnix(e.time);
    EXPECT_EQ(rmc.hour, t.hour);
    EXPECT_EQ(rmc.minute, t.minute);
    EXPECT_FLOAT_EQ(rmc.second, static_cast<float>(t.second));
    EXPECT_EQ(rmc.day, t.day);
    EXPECT_EQ(rmc.month, t.month);
    EXPECT_EQ(rmc.year, t.year % 100);
    EXPECT_EQ(rmc.status, e.HasFix() ? 'A' : 'V');
    if (e.HasFix()) {
        EXPECT_NEAR(rmc.latitude, std::fabs(e.latitude), 2e-6);
        EXPECT_NEAR(rmc.longitude, std::fabs(e.longitude), 2e-6);
        EXPECT_EQ(rmc.latitudeHemisphere, e.latitude < 0 ? 'S' : 'N');
        EXPECT_EQ(rmc.longitudeHemisphere, e.longitude < 0 ? 'W' : 'E');
        EXPECT_NEAR(rmc.speed, e.speedKnots, 0.006);
    } else {
        EXPECT_EQ(rmc.latitude, 0.0);
        EXPECT_EQ(rmc.longitude, 0.0);
    }
}

// The satellites of messages 1 to 3 (the ones the monitor decodes).
void ExpectGsvMatches(const std::vector<GsvInfo>& messages, const SimEpoch& e) {
    const std::size_t groups = (std::max<std::size_t>(e.satellites.size(), 1) + 3) / 4;
    ASSERT_EQ(messages.size(), std::min<std::size_t>(groups, 3));
    for (std::size_t m = 0; m < messages.size(); ++m) {
        EXPECT_EQ(messages[m].numMessages, groups);
        EXPECT_EQ(messages[m].messageNumber, m + 1);
        EXPECT_EQ(messages[m].satellitesInView, e.satellites.size());
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t k = m * 4 + i;
            const GsvSatellite& got = messages[m].sat[i];
            if (k >= e.satellites.size()) {
                EXPECT_EQ(got, GsvSatellite{});
                continue;
            }
            const SimEpoch::Satellite& want = e.satellites[k];
            EXPECT_EQ(got.prn, want.prn);
            EXPECT_EQ(got.elevation, want.elevation);
            EXPECT_EQ(got.azimuth, want.azimuth);
            EXPECT_EQ(got.snr, want.snr < 0 ? 0 : want.snr);
        }
    }
}

TEST(DecodeOracle, RunHasTheCasesThatMatter) {
    const SimRun& run = TheRun();
    bool fourMessages = false;
    bool noFix = false;
    bool untracked = false;
    for (const SimEpoch& e : run.epochs) {
        fourMessages = fourMessages || e.satellites.size() > 12;
        noFix = noFix || !e.HasFix();
        for (const SimEpoch::Satellite& s : e.satellites) {
            untracked = untracked || s.snr < 0;
        }
    }
    EXPECT_TRUE(fourMessages);
    EXPECT_TRUE(noFix);
    EXPECT_TRUE(untracked);
    EXPECT_GE(SecondsToFixAfterReset(run), 38);
    EXPECT_LE(SecondsToFixAfterReset(run), 42);
}

TEST(DecodeOracle, TheMonitorsPipelineDecodesTheTruth) {
    const SimRun& run = TheRun();
    CRecordingSink sink;
    CSentencePipeline pipeline(sink);
    int ttffAfterReset = -1;
    for (int i = 0; i < kSeconds; ++i) {
        if (i == kResetAt) {
            pipeline.ClearFixed();  // as the monitor does after sending the reset
            sink.m_nTtff = 0;
        }
        const std::size_t gsvBefore = sink.m_gsv.size();
        const std::size_t rmcBefore = sink.m_rmc.size();
        const std::size_t gsaBefore = sink.m_gsa.size();
        for (const std::string& s : run.sentences[i]) {
            for (unsigned char c : s) {
                pipeline.OnByte(c);
            }
        }
        const SimEpoch& e = run.epochs[i];
        SCOPED_TRACE("second " + std::to_string(i));
        ASSERT_EQ(sink.m_rmc.size(), rmcBefore + 1);
        ExpectRmcMatches(sink.m_rmc.back(), e);
        ExpectGsvMatches({sink.m_gsv.begin() + static_cast<long>(gsvBefore), sink.m_gsv.end()}, e);
        ASSERT_EQ(sink.m_gsa.size(), gsaBefore + 1);
        const GsaInfo& gsa = sink.m_gsa.back();
        EXPECT_EQ(gsa.fixMode, e.fixMode);
        for (std::size_t k = 0; k < 12; ++k) {
            EXPECT_EQ(gsa.prn[k], k < e.used.size() ? e.used[k] : 0);
        }
        if (e.HasFix()) {
            EXPECT_NEAR(gsa.hdop, e.hdop, 0.051);
            EXPECT_NEAR(gsa.pdop, e.pdop, 0.051);
        }
        if (i >= kResetAt && ttffAfterReset < 0 && pipeline.IsFixed()) {
            ttffAfterReset = sink.m_nTtff;
        }
    }
    EXPECT_EQ(sink.m_nMessages, 0);
    EXPECT_EQ(ttffAfterReset, SecondsToFixAfterReset(run));
}

TEST(DecodeOracle, QuenvarDecodeAgrees) {
    const SimRun& run = TheRun();
    int status = -1;
    const std::string out = RunCommand(QUENVAR_DECODE_PROGRAM, run.bytes, &status);
    ASSERT_EQ(status, 0) << QUENVAR_DECODE_PROGRAM;
    std::vector<std::string> rmc;
    std::vector<std::string> gsv;
    for (const std::string& line : SplitLines(out)) {
        if (line.find("\"call\":\"SatelliteUpdateRmc\"") != std::string::npos) {
            rmc.push_back(line);
        } else if (line.find("\"call\":\"SatelliteUpdateGsv\"") != std::string::npos) {
            gsv.push_back(line);
        }
    }
    ASSERT_EQ(rmc.size(), run.epochs.size());
    std::size_t g = 0;
    for (std::size_t i = 0; i < run.epochs.size(); ++i) {
        const SimEpoch& e = run.epochs[i];
        SCOPED_TRACE("second " + std::to_string(i));
        const UtcTime t = UtcTime::FromUnix(e.time);
        EXPECT_EQ(JsonNumber(rmc[i], "hour"), t.hour);
        EXPECT_EQ(JsonNumber(rmc[i], "minute"), t.minute);
        EXPECT_EQ(JsonNumber(rmc[i], "second"), t.second);
        EXPECT_EQ(JsonNumber(rmc[i], "day"), t.day);
        EXPECT_EQ(JsonString(rmc[i], "status"), e.HasFix() ? "A" : "V");
        if (e.HasFix()) {
            EXPECT_NEAR(*JsonNumber(rmc[i], "latitude"), std::fabs(e.latitude), 2e-6);
            EXPECT_NEAR(*JsonNumber(rmc[i], "longitude"), std::fabs(e.longitude), 2e-6);
        }
        // Each decoded GSV message: its satellites in the receiver's order.
        const std::size_t messages = std::min<std::size_t>((e.satellites.size() + 3) / 4, 3);
        for (std::size_t m = 0; m < std::max<std::size_t>(messages, 1); ++m, ++g) {
            ASSERT_LT(g, gsv.size());
            EXPECT_EQ(JsonNumber(gsv[g], "messageNumber"), m + 1);
            std::size_t pos = 0;
            for (std::size_t k = m * 4; k < std::min(e.satellites.size(), m * 4 + 4); ++k) {
                pos = gsv[g].find("{\"prn\":", pos);
                ASSERT_NE(pos, std::string::npos);
                const std::string sat = gsv[g].substr(pos, gsv[g].find('}', pos) - pos);
                const SimEpoch::Satellite& want = e.satellites[k];
                EXPECT_EQ(JsonNumber(sat, "prn"), want.prn);
                EXPECT_EQ(JsonNumber(sat, "elevation"), want.elevation);
                EXPECT_EQ(JsonNumber(sat, "azimuth"), want.azimuth);
                EXPECT_EQ(JsonNumber(sat, "snr"), std::max(want.snr, 0));
                ++pos;
            }
        }
    }
    EXPECT_EQ(g, gsv.size());

    // The TTFF count from the reset on, as the monitor would count it.
    std::string fromReset;
    for (int i = kResetAt; i < kSeconds; ++i) {
        for (const std::string& s : run.sentences[i]) {
            fromReset += s;
        }
    }
    const std::string summary =
        RunCommand(std::string(QUENVAR_DECODE_PROGRAM) + " --summary", fromReset, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(JsonNumber(summary, "ttff"), SecondsToFixAfterReset(run)) << summary;
    EXPECT_EQ(JsonNumber(summary, "checksumFailures"), 0) << summary;
}

}  // namespace
