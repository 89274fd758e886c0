// The simulator's UBX output, read by the monitor's own receive path: the
// satellites and fix of each second as the model has them, and after a cold
// reset the receiver's own TTFF in NAV-STATUS.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "sim/CReceiverModel.h"
#include "sim/CUbxFormatter.h"

namespace {

// Counts what the pipeline reports and ignores the rest: ttff rises once per AdvanceTtff, frames
// counts every UBX frame, and bad those that arrive with ok false.
class Sink : public ISentenceSink {
public:
    int ttff = 0;
    int frames = 0;
    int bad = 0;
    void ShowMessage(const std::u16string&) override {}
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo&) override {}
    void AdvanceTtff() override { ++ttff; }
    void AppendText(const std::u16string&) override {}
    void AppendUbxFrame(std::span<const std::uint8_t>, bool ok) override {
        ++frames;
        bad += ok ? 0 : 1;
    }
};

// Model and pipeline run in lockstep: each simulated second is formatted, fed byte by byte and
// compared before the next step. The loop ends at the first fix, so the totals checked afterwards
// cover seconds 0 to fixedAt.
TEST(UbxOutput, TheMonitorReadsTheModelsSecondsAndTheReceiversTtff) {
    CReceiverModel::Setup setup;
    setup.startTime = 1717243200;  // 2024-06-01 12:00:00 UTC
    setup.systems = {SimSystem::Gps, SimSystem::Galileo};
    setup.dualBand = true;
    setup.start = ResetType::Cold;
    CReceiverModel model(setup);
    CUbxFormatter formatter(true);
    Sink sink;
    CSentencePipeline pipeline(sink);
    // A clock standing still at 0 keeps the real time the loop takes from reaching the pipeline
    // through it.
    pipeline.SetSkyClock([] { return std::int64_t{0}; });
    // Stays -1 if no fix comes within 90 seconds, which then fails the ASSERT_GE below.
    int fixedAt = -1;
    for (int second = 0; second < 90 && fixedAt < 0; ++second) {
        const SimEpoch epoch = model.Step();
        for (const std::string& frame : formatter.Format(epoch)) {
            for (const char c : frame) {
                pipeline.OnByte(static_cast<std::uint8_t>(c));
            }
        }
        // The model's modes 3 and 2 must arrive unchanged; every other mode is expected as 1, no
        // fix.
        ASSERT_EQ(pipeline.Ubx().Fix().mode, epoch.fixMode == 3 ? 3 : epoch.fixMode == 2 ? 2 : 1);
        // Every satellite of the second, with its elevation, azimuth and used flag.
        const GnssSky& sky = pipeline.Sky();
        // The equal count complements the search below: that one finds missing satellites, this
        // one also notices extra ones.
        ASSERT_EQ(sky.satellites.size(), epoch.satellites.size()) << "second " << second;
        for (const SimEpoch::Satellite& s : epoch.satellites) {
            // Only GPS and Galileo are enabled in the setup, so whatever is not GPS is Galileo.
            const GnssSystem system = s.system == SimSystem::Gps ? GnssSystem::kGps : GnssSystem::kGalileo;
            const auto found = std::find_if(sky.satellites.begin(), sky.satellites.end(),
                                            [&](const SkySatellite& k) {
                                                return k.system == system && k.prn == s.prn;
                                            });
            ASSERT_NE(found, sky.satellites.end()) << s.prn;
            EXPECT_EQ(found->elevation, s.elevation);
            EXPECT_EQ(found->azimuth, s.azimuth);
            // One signal strength per band received: two entries for a satellite with a second
            // band, otherwise one.
            EXPECT_EQ(found->snr.size(), s.secondBand ? 2u : 1u);
        }
        if (epoch.HasFix()) {
            fixedAt = second;
            // NAV-PVT carries positions in steps of 1e-7 degrees, hence the tolerance.
            EXPECT_NEAR(pipeline.Ubx().Fix().latitude, epoch.latitude, 1e-7);
            EXPECT_NEAR(pipeline.Ubx().Fix().longitude, epoch.longitude, 1e-7);
        }
    }
    ASSERT_GE(fixedAt, 30) << "a cold start fixes after about 40 s";
    EXPECT_TRUE(pipeline.IsFixed());
    EXPECT_EQ(sink.ttff, fixedAt + 1);  // the title's count: every epoch up to the fix
    ASSERT_TRUE(pipeline.Ubx().Status().has_value());
    // Seconds count from 0, so a fix in second 40 means 40000 ms here, while the sink has counted
    // 41 epochs.
    EXPECT_EQ(pipeline.Ubx().Status()->ttffMs, static_cast<std::uint32_t>(fixedAt) * 1000u);
    EXPECT_EQ(sink.bad, 0);
    // Five frames a second, including the second of the fix: a fix in second 40 gives 41 * 5 =
    // 205.
    EXPECT_EQ(sink.frames, (fixedAt + 1) * 5);  // NAV-STATUS, NAV-DOP, NAV-PVT, NAV-SAT, NAV-SIG
}

}  // namespace
