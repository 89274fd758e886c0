// The accuracy figures of the simulator's positions, against the noise and
// the bias it was told to put in.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fix/CAccuracyStatistics.h"
#include "fix/CFixStream.h"

namespace {

class CStatisticsSink : public IFixSink {
public:
    void OnFix(const FixRecord& fix) override {
        stats.Add(fix);
        last = fix;
    }
    CAccuracyStatistics stats;
    FixRecord last;
};

// Runs quenvar-sim with the arguments and feeds its sentences through the
// fix stream into the statistics.
void RunSimulator(const std::string& arguments, CStatisticsSink& sink) {
    const std::string command = std::string(QUENVAR_SIM_PROGRAM) +
                                " --output - --speed 0 --seed 27 --count 3000 " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    CFixStream stream(sink);
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        stream.OnLine(line);
    }
    stream.Flush();
    ASSERT_EQ(pclose(pipe), 0) << command;
}

TEST(SimulatedAccuracyTest, NoiseOfTwoMetresGivesTheCep50ACircularGaussianHas) {
    CStatisticsSink sink;
    RunSimulator("--position-noise 2 --gst", sink);
    const AccuracySummary s = sink.stats.Compute().summary;
    EXPECT_GT(s.positions, 2900u);  // a hot start: fixed after a few seconds
    const double cep50 = 1.1774 * 2.0;
    EXPECT_NEAR(s.cep50.value(), cep50, 0.10 * cep50);
    EXPECT_NEAR(s.cep95.value(), 2.4477 * 2.0, 0.10 * 2.4477 * 2.0);
    EXPECT_NEAR(s.verticalStdDev.value(), 2.0, 0.2);
    // The receiver's own estimate says the same.
    EXPECT_DOUBLE_EQ(sink.last.sigmaLatitude.value(), 2.0);
    EXPECT_DOUBLE_EQ(sink.last.sigmaLongitude.value(), 2.0);
    EXPECT_DOUBLE_EQ(sink.last.sigmaAltitude.value(), 2.0);
}

TEST(SimulatedAccuracyTest, ABiasIsTheErrorAgainstTheTrueAntenna) {
    CStatisticsSink sink;
    // The simulator's observer (its defaults) is the reference: a bias of 3 m
    // east and 4 m north stands 5 m from it, 2 m low.
    sink.stats.SetReference(AccuracyReference{48.1173, 11.5167, 545.4});
    RunSimulator("--position-bias 3,4,-2 --position-noise 0.2", sink);
    AccuracyResult r = sink.stats.Compute();
    EXPECT_NEAR(r.summary.cep50.value(), 5.0, 0.1);
    EXPECT_NEAR(r.summary.verticalMean.value(), -2.0, 0.05);
    double east = 0.0;
    double north = 0.0;
    for (const AccuracyPoint& p : r.points) {
        east += p.east;
        north += p.north;
    }
    EXPECT_NEAR(east / static_cast<double>(r.points.size()), 3.0, 0.05);
    EXPECT_NEAR(north / static_cast<double>(r.points.size()), 4.0, 0.05);
    // Against the mean the bias is gone: what is left is the noise.
    sink.stats.SetReference(std::nullopt);
    r = sink.stats.Compute();
    EXPECT_NEAR(r.summary.cep50.value(), 1.1774 * 0.2, 0.1);
}

}  // namespace
