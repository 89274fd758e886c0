// The simulator's constellations, NMEA versions and bands: the GPS-only
// default stays the bytes it always was, and every mode is what a receiver of
// its kind sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "SimTestSupport.h"
#include "nmea/CSentencePipeline.h"
#include "sim/CConstellation.h"
#include "sim/UtcTime.h"

namespace {

const std::string kSim = QUENVAR_SIM_PROGRAM;
const std::string kGolden = std::string(QUENVAR_TESTDATA) + "/sim/";

// Runs the simulator to its end and returns what it wrote. The fixed options come first: "--output
// -" sends the sentences to standard output, where RunCommand picks them up, and "--speed 0" goes
// to every run made through here. The exit code lands in status, which callers set to -1
// beforehand so that a value left untouched cannot pass for success.
std::string Sim(const std::string& args, int* status) {
    return RunCommand(kSim + " --output - --speed 0 " + args, "", status);
}

// Recorded from the GPS-only simulator before it learnt other constellations:
// the default (and its explicit spelling) must give the very same bytes.
TEST(GnssModes, TheGpsOnlyDefaultIsTheRecordedOutput) {
    struct Case {
        const char* file;
        const char* options;
    };
    const Case cases[] = {
        {"gps-seed7-cold.nmea", "--seed 7 --count 60 --start cold --gll --zda"},
        {"gps-seed3-hot.nmea", "--seed 3 --count 40"},
        {"gps-seed11-faults.nmea",
         "--seed 11 --count 30 --bad-checksum 0.1 --split 0.1 --gsv-drop 0.3 --many-commas 0.1 "
         "--long-line 0.05 --nul 0.05 --lost-bytes 0.05 --garbage 0.05"},
    };
    for (const Case& c : cases) {
        const std::string want = ReadFile(kGolden + c.file);
        // An empty recording would equal the output of a simulator that printed nothing, so the
        // comparison below means something only once this holds.
        ASSERT_FALSE(want.empty()) << c.file;
        int status = -1;
        EXPECT_EQ(Sim(c.options, &status), want) << c.file;
        EXPECT_EQ(status, 0);
    }
}

}  // namespace

namespace {

constexpr std::int64_t kStart = 1717243200;  // 2024-06-01T12:00:00Z
const std::vector<SimSystem> kAll(std::begin(kSimSystems), std::end(kSimSystems));

// A second with one satellite of each system, two of them on two bands.
SimEpoch FourSystemSecond() {
    SimEpoch e;
    e.time = UtcTime{2024, 6, 1, 12, 0, 5}.ToUnix();
    e.fixMode = 3;
    e.latitude = 48.1173;
    e.longitude = 11.5167;
    e.altitude = 545.4;
    e.pdop = 1.2;
    e.hdop = 0.7;
    e.vdop = 1.0;
    // The last argument stands for two things. -2 means the satellite has no second band at all:
    // secondBand is false and snr2 becomes -1. Any other value, -1 included, means it has one. So
    // GLONASS 17 (-2) gets a single GSV on two bands, while BeiDou 45 (-1) gets a second GSV whose
    // SNR field is empty: "45,66,072,,5".
    auto sat = [](SimSystem system, int prn, int el, int az, int snr, int snr2) {
        SimEpoch::Satellite s;
        s.system = system;
        s.prn = prn;
        s.elevation = el;
        s.azimuth = az;
        s.snr = snr;
        s.secondBand = snr2 != -2;
        s.snr2 = snr2 == -2 ? -1 : snr2;
        return s;
    };
    e.satellites = {
        sat(SimSystem::Gps, 24, 34, 237, 31, 28), sat(SimSystem::Glonass, 17, 60, 324, 35, -2),
        sat(SimSystem::Galileo, 30, 66, 270, 38, 34), sat(SimSystem::BeiDou, 45, 66, 72, 41, -1)};
    // The used list holds keys, not bare numbers, because two systems can share a satellite
    // number. A GPS key is the number itself, hence the plain 24. GPS also stands first in both
    // lists, and the tests that cut them with resize(1) rely on that.
    e.used = {24, SimEpoch::Key(SimSystem::Glonass, 17), SimEpoch::Key(SimSystem::Galileo, 30),
              SimEpoch::Key(SimSystem::BeiDou, 45)};
    return e;
}

// Builds a new formatter for each call, so nothing carries over from one version to the next. The
// systems given here, not the satellites in the epoch, decide which groups are sent.
std::vector<std::string> Format(const SimEpoch& e, NmeaVersion v, bool dualBand,
                                std::vector<SimSystem> systems = kAll) {
    CSentenceFormatter::Setup setup;
    setup.nmea = v;
    setup.systems = std::move(systems);
    setup.dualBand = dualBand;
    return CSentenceFormatter(setup).Format(e);
}

TEST(GnssModes, OneSecondInEachVersion) {
    const SimEpoch e = FourSystemSecond();
    struct Case {
        const char* name;
        NmeaVersion version;
        bool dualBand;
        std::vector<std::string> sentences;
    };
    // Worked values behind the strings: latitude 48.1173 is 48 degrees and 0.1173 * 60 = 7.0380
    // minutes, written 4807.0380; longitude 11.5167 gives 01131.0020. GLONASS 17 appears as 81 (17
    // + 64) in both versions. Galileo 30 is 330 in 2.3 but 30 in 4.11, and BeiDou 45 is 245 or 45
    // in the same way.
    const Case cases[] = {
        {"NMEA 2.3: Galileo 301-336 and BeiDou 201-263 under $BD, GSA without system ID",
         NmeaVersion::V2_3,
         false,
         {"$GNGGA,120005.000,4807.0380,N,01131.0020,E,1,04,0.7,545.4,M,47.6,M,,0000*42\r\n",
          "$GNGSA,A,3,24,,,,,,,,,,,,1.2,0.7,1.0*2F\r\n",
          "$GNGSA,A,3,81,,,,,,,,,,,,1.2,0.7,1.0*20\r\n",
          "$GNGSA,A,3,330,,,,,,,,,,,,1.2,0.7,1.0*19\r\n",
          "$GNGSA,A,3,245,,,,,,,,,,,,1.2,0.7,1.0*1A\r\n", "$GPGSV,1,1,01,24,34,237,31*4D\r\n",
          "$GLGSV,1,1,01,81,60,324,35*58\r\n", "$GAGSV,1,1,01,330,66,270,38*67\r\n",
          "$BDGSV,1,1,01,245,66,072,41*6A\r\n",
          "$GNRMC,120005.000,A,4807.0380,N,01131.0020,E,0.00,0.00,010624,,,A*77\r\n",
          "$GNVTG,0.00,T,,M,0.00,N,0.0,K,A*13\r\n"}},
        {"NMEA 4.11 on two bands: system and signal IDs, numbers within each system",
         NmeaVersion::V4_11,
         true,
         {"$GNGGA,120005.000,4807.0380,N,01131.0020,E,1,04,0.7,545.4,M,47.6,M,,0000*42\r\n",
          "$GNGSA,A,3,24,,,,,,,,,,,,1.2,0.7,1.0,1*32\r\n",
          "$GNGSA,A,3,81,,,,,,,,,,,,1.2,0.7,1.0,2*3E\r\n",
          "$GNGSA,A,3,30,,,,,,,,,,,,1.2,0.7,1.0,3*35\r\n",
          "$GNGSA,A,3,45,,,,,,,,,,,,1.2,0.7,1.0,4*30\r\n", "$GPGSV,1,1,01,24,34,237,31,1*50\r\n",
          "$GPGSV,1,1,01,24,34,237,28,8*51\r\n", "$GLGSV,1,1,01,81,60,324,35,1*45\r\n",
          "$GAGSV,1,1,01,30,66,270,38,7*4F\r\n", "$GAGSV,1,1,01,30,66,270,34,1*45\r\n",
          "$GBGSV,1,1,01,45,66,072,41,1*46\r\n", "$GBGSV,1,1,01,45,66,072,,5*47\r\n",
          "$GNRMC,120005.000,A,4807.0380,N,01131.0020,E,0.00,0.00,010624,,,A,S*08\r\n",
          "$GNVTG,0.00,T,,M,0.00,N,0.0,K,A*13\r\n"}},
    };
    for (const Case& c : cases) {
        // The whole list is compared, so the order counts as much as the text: GGA, one GSA per
        // system, the GSV groups by system and then by band, RMC, VTG.
        EXPECT_EQ(Format(e, c.version, c.dualBand), c.sentences) << c.name;
    }
    // GPS alone in NMEA 4.10 keeps its own talker everywhere.
    SimEpoch gps = e;
    gps.satellites.resize(1);
    gps.used.resize(1);
    const std::vector<std::string> alone = Format(gps, NmeaVersion::V4_10, false, {SimSystem::Gps});
    // GGA, GSA, GSV, RMC and VTG, one of each. The assertion also guards the indexes used below.
    ASSERT_EQ(alone.size(), 5u);
    EXPECT_EQ(alone[1], "$GPGSA,A,3,24,,,,,,,,,,,,1.2,0.7,1.0,1*2C\r\n");
    EXPECT_EQ(alone[2], "$GPGSV,1,1,01,24,34,237,31,1*50\r\n");
    EXPECT_EQ(alone[3].substr(0, 7), "$GPRMC,");
}

// An empty system still sends its (empty) group; without a fix every GSA is empty.
TEST(GnssModes, NoSatellitesAndNoFix) {
    SimEpoch e = FourSystemSecond();
    e.fixMode = 1;
    e.used.clear();
    e.satellites.resize(1);
    // With four systems on one band the places are fixed: 0 is GGA, 1 to 4 the GSAs, 5 to 8 the
    // GSVs, 9 RMC. Index 2 is therefore the GLONASS GSA and index 6 the GLONASS GSV. The GPS
    // satellite is still in view, but with nothing in use its GSA is empty too.
    const std::vector<std::string> s = Format(e, NmeaVersion::V4_10, false);
    EXPECT_EQ(s[0], "$GNGGA,120005.000,,,,,0,00,,,M,,M,,0000*60\r\n");
    EXPECT_EQ(s[2], "$GNGSA,A,1,,,,,,,,,,,,,,,,2*1E\r\n");
    EXPECT_EQ(s[6], "$GLGSV,1,1,00,1*78\r\n");
    EXPECT_EQ(s[9], "$GNRMC,120005.000,V,,,,,,,010624,,,N,V*2E\r\n");
}

int InView(const SimEpoch& e, SimSystem system) {
    return static_cast<int>(std::count_if(e.satellites.begin(), e.satellites.end(),
                                          [&](const auto& s) { return s.system == system; }));
}

// Over a day, every ten minutes: all four constellations give 25 to 40
// satellites in view, each its share, and the fix uses several of each.
TEST(GnssModes, FourConstellationsFillTheSky) {
    CReceiverModel::Setup setup;
    setup.startTime = kStart;
    setup.systems = kAll;
    CReceiverModel model(setup);
    int least = 99;
    int most = 0;
    for (int second = 0; second < 86400; second += 600) {
        SimEpoch e;
        // The model moves one second per step and cannot jump, so all 600 steps are taken and the
        // last epoch is looked at. The first sample thus comes ten minutes after the start, which
        // leaves the receiver time to reach its 3D fix.
        for (int i = 0; i < 600; ++i) {
            e = model.Step();
        }
        const int n = static_cast<int>(e.satellites.size());
        least = std::min(least, n);
        most = std::max(most, n);
        for (SimSystem system : kAll) {
            EXPECT_GE(InView(e, system), 4) << second << " " << int(system);
            EXPECT_LE(InView(e, system), 16) << second << " " << int(system);
            const auto used = std::count_if(e.used.begin(), e.used.end(), [&](int key) {
                // The thousands of a key are the system and the rest is the satellite number. A
                // GPS key such as 24 gives 0.
                return key / 1000 == static_cast<int>(system);
            });
            // A GSA has twelve satellite fields, so more than twelve used satellites of one system
            // would not fit into its sentence.
            EXPECT_LE(used, 12);
        }
        EXPECT_EQ(e.fixMode, 3);
    }
    EXPECT_GE(least, 25);
    EXPECT_LE(most, 40);
}

// Each constellation on its own orbits: its satellites come back to the same
// place in the sky of an observer at the pole (where the Earth's turn moves
// nothing but the azimuth) after one period, and not after half of it.
TEST(GnssModes, EachConstellationHasItsPeriod) {
    struct Case {
        SimSystem system;
        std::int64_t period;
        int satellites;
        double inclination;
    };
    const Case cases[] = {{SimSystem::Glonass, 40542, 24, 64.8},
                          {SimSystem::Galileo, 50682, 24, 56.0},
                          {SimSystem::BeiDou, 46404, 24, 55.0}};
    for (const Case& c : cases) {
        const CConstellation sky(c.system);
        ASSERT_EQ(sky.Size(), c.satellites);
        const auto now = sky.Look(kStart, 89.9, 0.0, 0.0);
        const auto later = sky.Look(kStart + c.period, 89.9, 0.0, 0.0);
        const auto half = sky.Look(kStart + c.period / 2, 89.9, 0.0, 0.0);
        double apart = 0.0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].system, c.system);
            // Satellites are matched by index, so Look has to return them in the same order at
            // every time.
            EXPECT_NEAR(later[i].elevation, now[i].elevation, 0.5) << int(c.system) << " " << i;
            // The largest difference counts, not each one: a satellite over the equator now is
            // over it again half a period later, at nearly the same elevation, and would look as
            // if it had not moved.
            apart = std::max(apart, std::fabs(half[i].elevation - now[i].elevation));
        }
        EXPECT_GT(apart, 10.0) << int(c.system);
        // Seen from the pole, a satellite stands highest where its orbit
        // reaches furthest north: at the inclination, on the radius that the
        // period gives by Kepler's third law.
        const double w = static_cast<double>(c.period) / (2.0 * M_PI);
        const double radius = std::cbrt(3.986004418e14 * w * w);
        const double i = c.inclination * M_PI / 180.0;
        const double polarRadius = 6356752.0;
        const double apex =
            std::atan2(radius * std::sin(i) - polarRadius, radius * std::cos(i)) * 180.0 / M_PI;
        double highest = -90.0;
        // Steps of five minutes are fine enough: a satellite moves less than 3 degrees along its
        // orbit between two samples, and its elevation hardly changes near the top.
        for (std::int64_t t = kStart; t < kStart + c.period; t += 300) {
            for (const SatelliteLook& s : sky.Look(t, 89.9, 0.0, 0.0)) {
                highest = std::max(highest, s.elevation);
            }
        }
        EXPECT_NEAR(highest, apex, 0.5) << int(c.system);
    }
}

TEST(GnssModes, CommandLine) {
    struct Case {
        const char* options;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"--gnss gps,glonass,galileo,beidou --nmea 4.11 --bands L1,L5", nullptr},
        {"--gnss=beidou,gps --nmea=4.0", nullptr},
        {"--gnss gps,gps", "--gnss needs a list of gps, glonass, galileo and beidou"},
        {"--gnss gps,qzss", "--gnss needs a list"},
        {"--gnss ''", "--gnss needs a list"},
        {"--nmea 3.0", "--nmea needs 2.3, 4.0, 4.10 or 4.11"},
        {"--bands L5", "--bands needs L1 or L1,L5"},
        {"--bands L1,L5", "--bands L1,L5 needs --nmea 4.10 or 4.11"},
        {"--bands L1,L5 --nmea 4.0", "--bands L1,L5 needs --nmea 4.10 or 4.11"},
    };
    for (const Case& c : cases) {
        int status = -1;
        // The order of the redirections matters: standard error goes to the captured stream first,
        // and then standard output is thrown away. The other way round both would be lost. The
        // shell also turns the '' of one case into an empty argument.
        const std::string err =
            RunCommand(kSim + " --output - --speed 0 --count 1 " + c.options + " 2>&1 >/dev/null",
                       "", &status);
        if (c.error == nullptr) {
            EXPECT_EQ(status, 0) << c.options << ": " << err;
        } else {
            EXPECT_EQ(status, 2) << c.options;
            // A substring search, so a case may give just the start of the message.
            EXPECT_NE(err.find(c.error), std::string::npos) << c.options << ": " << err;
        }
    }
}

// Every fault of the GPS-only receiver works the same with four
// constellations: each GSV group (of each talker and band) loses its last
// message, and a GSA gets more commas than any valid sentence has.
TEST(GnssModes, FaultsInEveryMode) {
    int status = -1;
    const std::string clean = Sim(
        "--seed 4 --count 20 --gnss gps,glonass,galileo,beidou --nmea 4.11 --bands L1,L5", &status);
    ASSERT_EQ(status, 0);
    const std::string dropped =
        Sim("--seed 4 --count 20 --gnss gps,glonass,galileo,beidou --nmea 4.11 --bands L1,L5 "
            "--gsv-drop 1",
            &status);
    ASSERT_EQ(status, 0);
    // A group's last message: "$xxGSV,n,n,"; kept only in groups of one message.
    auto lastMessages = [](const std::string& text) {
        int n = 0;
        for (const std::string& line : SplitLines(text)) {
            if (line.size() > 12 && line.compare(3, 4, "GSV,") == 0 && line[7] == line[9] &&
                line[7] != '1') {
                ++n;
            }
        }
        return n;
    };
    // There are seven groups a second: two bands each for GPS, Galileo and BeiDou, and one for
    // GLONASS. On average six of them must have several messages, or the zero below would prove
    // little.
    EXPECT_GE(lastMessages(clean), 20 * 6);
    EXPECT_EQ(lastMessages(dropped), 0);

    const std::string commas =
        Sim("--seed 4 --count 5 --gnss gps,glonass --nmea 4.10 --many-commas 1", &status);
    ASSERT_EQ(status, 0);
    int spoiled = 0;
    for (const std::string& line : SplitLines(commas)) {
        const auto n = std::count(line.begin(), line.end(), ',');
        // A valid NMEA 4.10 GSA has 18 commas: mode, fix, twelve satellites, three DOPs and the
        // system ID. A full GSV with four satellites and a signal ID has 20, so a spoiled GSA
        // needs at least 21 to exceed every valid sentence here.
        if (line.compare(3, 4, "GSA,") == 0 && n > 18) {
            EXPECT_GE(n, 21) << line;
            ++spoiled;
        }
        EXPECT_LE(line.compare(3, 4, "GSV,") == 0 ? n : 0, 20) << line;
    }
    // One GSA a second over five seconds, although two systems send two GSAs each second: the
    // fault hits one of them and leaves the other as it was.
    EXPECT_EQ(spoiled, 5);
}

}  // namespace

namespace {

// Stands in for the monitor's display. It keeps the latest sky, each update replacing the one
// before, and counts TTFF ticks and message boxes; the other calls are ignored.
class CSkySink : public ISentenceSink {
public:
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo&) override {}
    void AdvanceTtff() override { ++m_nTtff; }
    void UpdateSky(const GnssSky& sky) override { m_sky = sky; }
    void AppendText(const std::u16string&) override {}
    void ShowMessage(const std::u16string&) override { ++m_nMessages; }

    GnssSky m_sky;
    int m_nTtff = 0;
    int m_nMessages = 0;
};

GnssSystem ToGnss(SimSystem s) {
    switch (s) {
        case SimSystem::Gps:
            return GnssSystem::kGps;
        case SimSystem::Glonass:
            return GnssSystem::kGlonass;
        case SimSystem::Galileo:
            return GnssSystem::kGalileo;
        case SimSystem::BeiDou:
            return GnssSystem::kBeiDou;
    }
    return GnssSystem::kGps;
}

// The bands as the monitor names them: first and second band of each system.
const char* BandName(SimSystem s, int band) {
    // The rows are indexed by the numeric value of SimSystem, so they must stay in the order of
    // that enum. The band is 1 or 2. GLONASS has no second band, hence the empty name.
    static const char* const kNames[4][2] = {
        {"L1", "L5"}, {"L1", ""}, {"E1", "E5a"}, {"B1I", "B2a"}};
    return kNames[static_cast<int>(s)][band - 1];
}

// The monitor's own pipeline turns every mode into the sky the simulated
// receiver had, second by second, with no message box, and counts the TTFF
// of a cold reset on the combined RMC.
TEST(GnssModes, TheMonitorsSkyIsTheReceiversSky) {
    struct Case {
        const char* name;
        NmeaVersion version;
        bool dualBand;
    };
    const Case cases[] = {{"NMEA 2.3", NmeaVersion::V2_3, false},
                          {"NMEA 4.10", NmeaVersion::V4_10, false},
                          {"NMEA 4.11 on two bands", NmeaVersion::V4_11, true}};
    constexpr int kReset = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRunSetup setup;
        setup.receiver.seed = 31;
        setup.receiver.startTime = kStart;
        setup.receiver.systems = kAll;
        setup.receiver.dualBand = c.dualBand;
        setup.format.systems = kAll;
        setup.format.nmea = c.version;
        setup.format.dualBand = c.dualBand;
        setup.seconds = 60;
        setup.resetAt = kReset;
        // The whole run is made first. Afterwards epochs[i] is what the receiver had in second i
        // and sentences[i] is what it sent, so both can be compared step by step.
        const SimRun run = RunModel(setup);
        CSkySink sink;
        CSentencePipeline pipeline(sink);
        int ttff = -1;
        for (int i = 0; i < setup.seconds; ++i) {
            if (i == kReset) {
                // The pipeline is not told of the reset by the sentences. Its fix and the tick
                // count are cleared before the first byte of the reset second, so that second is
                // already counted.
                pipeline.ClearFixed();
                sink.m_nTtff = 0;
            }
            for (const std::string& s : run.sentences[static_cast<std::size_t>(i)]) {
                for (unsigned char ch : s) {
                    pipeline.OnByte(ch);
                }
            }
            // Taken once, in the first second after the reset in which the pipeline reports a fix;
            // later ticks no longer change it.
            if (i >= kReset && ttff < 0 && pipeline.IsFixed()) {
                ttff = sink.m_nTtff;
            }
            const SimEpoch& e = run.epochs[static_cast<std::size_t>(i)];
            SCOPED_TRACE("second " + std::to_string(i));
            std::vector<SkySatellite> want;
            for (const SimEpoch::Satellite& s : e.satellites) {
                SkySatellite w;
                w.system = ToGnss(s.system);
                w.prn = static_cast<std::uint16_t>(s.prn);
                w.elevation = s.elevation;
                w.azimuth = s.azimuth;
                w.snr.push_back({BandName(s.system, 1), s.snr});
                if (c.dualBand && s.secondBand) {
                    // The second band is expected even when snr2 is -1: the monitor should list a
                    // band without a signal, not leave it out.
                    w.snr.push_back({BandName(s.system, 2), s.snr2});
                }
                w.used = std::find(e.used.begin(), e.used.end(), s.Key()) != e.used.end();
                want.push_back(w);
            }
            std::vector<SkySatellite> got = sink.m_sky.satellites;
            // Vector equality depends on order, and the sky need not list satellites or bands as
            // the model does. Both sides are therefore sorted by system and number, and the bands
            // within a satellite by name.
            auto order = [](std::vector<SkySatellite>& v) {
                for (SkySatellite& s : v) {
                    std::sort(s.snr.begin(), s.snr.end(),
                              [](const BandSnr& a, const BandSnr& b) { return a.band < b.band; });
                }
                std::sort(v.begin(), v.end(), [](const SkySatellite& a, const SkySatellite& b) {
                    return std::pair(a.system, a.prn) < std::pair(b.system, b.prn);
                });
            };
            order(want);
            order(got);
            ASSERT_EQ(got, want);
            if (i == setup.seconds - 1) {
                EXPECT_GE(got.size(), 25u) << "a sky of today";
            }
        }
        EXPECT_EQ(sink.m_nMessages, 0);
        // The search starts at the reset, since a fix from before it must not count.
        const auto fix = std::find_if(run.epochs.begin() + kReset, run.epochs.end(),
                                      [](const SimEpoch& e) { return e.HasFix(); });
        ASSERT_NE(fix, run.epochs.end());
        // The second of the fix is counted too, hence the + 1: a first fix in epoch 40 after the
        // reset at 10 makes 31 ticks.
        EXPECT_EQ(ttff, fix - (run.epochs.begin() + kReset) + 1);
    }
}

}  // namespace
