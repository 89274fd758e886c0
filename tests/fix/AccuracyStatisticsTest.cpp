// The accuracy figures on point sets whose answers are known: a ring at a
// known radius, a Gaussian cloud of known sigma (a fixed seed), and the
// WGS-84 conversions under them.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "fix/CAccuracyStatistics.h"
#include "fix/FixText.h"
#include "fix/ReferencePosition.h"
#include "fix/Wgs84.h"

namespace {

using Mode = FixRecord::Mode;

constexpr double kLat = 48.1173;
constexpr double kLon = 11.5167;
constexpr double kAlt = 545.0;

// A 3D fix east, north and up of (kLat, kLon, kAlt), in metres.
FixRecord FixAt(double east, double north, double up = 0.0, double seconds = 0.0,
                double latitude = kLat, double longitude = kLon) {
    const Ecef centre = GeodeticToEcef(latitude, longitude, kAlt);
    const Ecef d = EnuToEcef({east, north, up}, latitude, longitude);
    double lat = 0.0;
    double lon = 0.0;
    double height = 0.0;
    EcefToGeodetic({centre.x + d.x, centre.y + d.y, centre.z + d.z}, lat, lon, height);
    FixRecord fix;
    fix.mode = Mode::Fix3D;
    fix.quality = 1;
    fix.latitude = lat;
    fix.longitude = lon;
    fix.altitudeMsl = height;
    fix.utcSeconds = seconds;
    return fix;
}

TEST(Wgs84Test, KnownPointsAndTheWayBack) {
    const Ecef equator = GeodeticToEcef(0.0, 0.0, 0.0);
    EXPECT_NEAR(equator.x, 6378137.0, 1e-6);
    EXPECT_NEAR(equator.y, 0.0, 1e-6);
    const Ecef pole = GeodeticToEcef(90.0, 0.0, 0.0);
    EXPECT_NEAR(pole.z, 6356752.314245, 1e-6);
    struct Case {
        double latitude, longitude, height;
    };
    const Case cases[] = {{kLat, kLon, kAlt},      {-45.877567, 170.500111, 16.0},
                          {44.0689, -121.3142, 1104.3}, {0.0, 180.0, 0.0},
                          {-89.9999, 45.0, 2800.0}, {60.0, -179.9, -30.0},
                          {12.0, 34.0, 20000.0}};
    for (const Case& c : cases) {
        double lat = 0.0;
        double lon = 0.0;
        double height = 0.0;
        EcefToGeodetic(GeodeticToEcef(c.latitude, c.longitude, c.height), lat, lon, height);
        EXPECT_NEAR(lat, c.latitude, 1e-10) << c.latitude;
        EXPECT_NEAR(std::remainder(lon - c.longitude, 360.0), 0.0, 1e-10) << c.latitude;
        EXPECT_NEAR(height, c.height, 1e-4) << c.latitude;
        // The local frame: 1 m north is 1 m north.
        const Enu enu = EcefToEnu(EnuToEcef({0.0, 1.0, 0.0}, c.latitude, c.longitude),
                                  c.latitude, c.longitude);
        EXPECT_NEAR(enu.north, 1.0, 1e-12);
        EXPECT_NEAR(enu.east, 0.0, 1e-12);
    }
}

TEST(AccuracyStatisticsTest, ARingAboutItsMeanAndAboutAReferenceOffItsCentre) {
    constexpr double kRadius = 5.0;
    constexpr int kPoints = 360;
    CAccuracyStatistics stats;
    for (int i = 0; i < kPoints; ++i) {
        const double angle = 2.0 * M_PI * i / kPoints;
        stats.Add(FixAt(kRadius * std::cos(angle), kRadius * std::sin(angle), i % 2 ? 1.0 : -1.0, i));
    }
    AccuracyResult r = stats.Compute();
    EXPECT_FALSE(r.summary.againstReference);
    EXPECT_NEAR(r.summary.centreLatitude.value(), kLat, 1e-9);
    EXPECT_NEAR(r.summary.centreLongitude.value(), kLon, 1e-9);
    // Points 5 m out on the tangent plane stand 2 micrometres above the ellipsoid.
    EXPECT_NEAR(r.summary.centreAltitude.value(), kAlt, 1e-5);
    EXPECT_NEAR(r.summary.cep50.value(), kRadius, 1e-6);
    EXPECT_NEAR(r.summary.cep95.value(), kRadius, 1e-6);
    EXPECT_NEAR(r.summary.drms2.value(), 2 * kRadius, 1e-6);
    EXPECT_NEAR(r.summary.verticalMean.value(), 0.0, 1e-6);
    EXPECT_NEAR(r.summary.verticalStdDev.value(), std::sqrt(kPoints / (kPoints - 1.0)), 1e-6);
    EXPECT_NEAR(r.summary.vertical95.value(), 1.0, 1e-6);
    ASSERT_EQ(r.points.size(), static_cast<std::size_t>(kPoints));
    EXPECT_NEAR(r.points[0].east, kRadius, 1e-6);  // the first point stands east
    EXPECT_NEAR(r.points[90].north, kRadius, 1e-6);
    EXPECT_NEAR(r.points[0].vertical.value(), -1.0, 1e-6);
    EXPECT_DOUBLE_EQ(r.points[90].seconds.value(), 90.0);

    // A reference 3 m east of the ring's centre and 2 m below it: the mean
    // squared distance is r^2 + 3^2, the vertical error +2 m on the average.
    const FixRecord east = FixAt(3.0, 0.0);
    stats.SetReference(AccuracyReference{*east.latitude, *east.longitude, kAlt - 2.0});
    r = stats.Compute();
    EXPECT_TRUE(r.summary.againstReference);
    EXPECT_NEAR(r.summary.drms2.value(), 2 * std::sqrt(kRadius * kRadius + 9.0), 1e-6);
    EXPECT_NEAR(r.summary.maxHorizontal.value(), kRadius + 3.0, 1e-6);
    EXPECT_NEAR(r.points[0].east, kRadius - 3.0, 1e-6);
    EXPECT_NEAR(r.summary.verticalMean.value(), 2.0, 1e-5);
    EXPECT_NEAR(r.summary.vertical95.value(), 3.0, 1e-5);
    // A reference without an altitude: vertical errors against the mean altitude.
    stats.SetReference(AccuracyReference{*east.latitude, *east.longitude, std::nullopt});
    EXPECT_NEAR(stats.Compute().summary.verticalMean.value(), 0.0, 1e-6);
}

TEST(AccuracyStatisticsTest, AGaussianCloudGivesTheFiguresItsSigmaImplies) {
    constexpr double kSigma = 2.0;
    std::mt19937 random(27);
    std::normal_distribution<double> normal(0.0, kSigma);
    CAccuracyStatistics stats;
    for (int i = 0; i < 20000; ++i) {
        const double e = normal(random);
        const double n = normal(random);
        const double u = normal(random);
        stats.Add(FixAt(e, n, u, i));
    }
    const AccuracySummary s = stats.Compute().summary;
    // A circular Gaussian: the distance is Rayleigh, its median sigma
    // sqrt(2 ln 2), its 95th percentile sigma sqrt(2 ln 20), its RMS sigma sqrt 2.
    EXPECT_NEAR(s.cep50.value(), 1.1774 * kSigma, 0.02 * 1.1774 * kSigma);
    EXPECT_NEAR(s.cep95.value(), 2.4477 * kSigma, 0.03 * 2.4477 * kSigma);
    EXPECT_NEAR(s.drms2.value(), 2 * std::sqrt(2.0) * kSigma, 0.02 * 2.8284 * kSigma);
    EXPECT_NEAR(s.verticalStdDev.value(), kSigma, 0.02 * kSigma);
    EXPECT_NEAR(s.vertical95.value(), 1.96 * kSigma, 0.03 * 1.96 * kSigma);
    EXPECT_NEAR(s.verticalMean.value(), 0.0, 1e-6);  // against the mean
}

TEST(AccuracyStatisticsTest, CountsByModeAndQualityAndOnlyFixesMeasured) {
    CAccuracyStatistics stats;
    FixRecord none;
    none.mode = Mode::NoFix;
    none.quality = 0;
    none.latitude = 10.0;  // a position of no fix: not measured
    none.longitude = 10.0;
    stats.Add(none);
    FixRecord unknown;
    stats.Add(unknown);
    FixRecord dgps2d = FixAt(1.0, 0.0);
    dgps2d.mode = Mode::Fix2D;
    dgps2d.quality = 2;
    stats.Add(dgps2d);
    stats.Add(FixAt(-1.0, 0.0));
    FixRecord noPosition;
    noPosition.mode = Mode::Fix3D;
    noPosition.quality = 4;
    stats.Add(noPosition);
    AccuracySummary s = stats.Compute().summary;
    EXPECT_EQ(s.epochs, 5u);
    EXPECT_EQ(s.noFix, 1u);
    EXPECT_EQ(s.modeUnknown, 1u);
    EXPECT_EQ(s.fix2d, 1u);
    EXPECT_EQ(s.fix3d, 2u);
    EXPECT_EQ(s.byQuality[0], 1u);
    EXPECT_EQ(s.byQuality[1], 1u);
    EXPECT_EQ(s.byQuality[2], 1u);
    EXPECT_EQ(s.byQuality[4], 1u);
    EXPECT_EQ(s.positions, 2u);
    EXPECT_EQ(s.altitudes, 1u);  // a 2D fix's altitude is no measurement
    EXPECT_NEAR(s.cep50.value(), 1.0, 1e-6);

    // Reset starts the window again and keeps the reference.
    stats.SetReference(AccuracyReference{kLat, kLon, kAlt});
    stats.Reset();
    s = stats.Compute().summary;
    EXPECT_EQ(s.epochs, 0u);
    EXPECT_FALSE(s.cep50);
    EXPECT_FALSE(s.drms2);
    EXPECT_TRUE(s.againstReference);
    EXPECT_DOUBLE_EQ(s.centreLatitude.value(), kLat);
    stats.Add(FixAt(0.0, 4.0));
    EXPECT_NEAR(stats.Compute().summary.cep50.value(), 4.0, 1e-6);
}

TEST(AccuracyStatisticsTest, ALongSessionHoldsAnEvenSampleOfBoundedSize) {
    // 250,000 fixes on a ring of 3 m (a turn every 1000 fixes): the held
    // points are every 4th fix, the figures still the ring's.
    constexpr std::size_t kFixes = 250000;
    CAccuracyStatistics stats;
    for (std::size_t i = 0; i < kFixes; ++i) {
        const double angle = 2.0 * M_PI * static_cast<double>(i % 1000) / 1000.0;
        // The receiver's clock passes midnight at fix 1000.
        const double utc = std::fmod(86400.0 - 1000.0 + static_cast<double>(i), 86400.0);
        stats.Add(FixAt(3.0 * std::cos(angle), 3.0 * std::sin(angle), 0.0, utc));
    }
    const AccuracyResult r = stats.Compute();
    EXPECT_EQ(r.summary.positions, kFixes);
    EXPECT_EQ(r.summary.stride, 4u);
    ASSERT_EQ(r.points.size(), kFixes / 4);
    EXPECT_LE(r.points.size(), CAccuracyStatistics::kMaxPoints);
    for (std::size_t k = 0; k < r.points.size(); ++k) {
        ASSERT_DOUBLE_EQ(r.points[k].seconds.value(), 4.0 * static_cast<double>(k)) << k;
    }
    EXPECT_NEAR(r.summary.cep50.value(), 3.0, 1e-6);
    EXPECT_NEAR(r.summary.drms2.value(), 6.0, 1e-6);
}

}  // namespace

namespace {

// A reference point mistyped (a sign, a field wrong) lies thousands of
// kilometres from the fixes: it is said, with the distance along the ground;
// a surveyed point a few metres off is not.
TEST(AccuracyStatisticsTest, AReferenceFarFromTheFixesIsSaid) {
    struct Case {
        const char* name;
        double latitude, longitude;
        const char* said;  // "" when nothing is
    };
    const Case cases[] = {
        {"surveyed, 3 m off", kLat + 0.00003, kLon, ""},
        {"4.9 km off", kLat + 4.9 / 111.2, kLon, ""},
        {"12 km off", kLat + 12.0 / 111.2, kLon,
         "The reference is 12.0 km from the fixes: is it right?"},
        {"the latitude's sign", -kLat, kLon,
         "The reference is 10,701 km from the fixes: is it right?"},
        {"another continent", -33.9, 151.2,
         "The reference is 16,335 km from the fixes: is it right?"},
    };
    for (const Case& c : cases) {
        CAccuracyStatistics stats;
        stats.SetReference(AccuracyReference{c.latitude, c.longitude, {}});
        for (int i = 0; i < 10; ++i) {
            stats.Add(FixAt(std::cos(i) * 2.0, std::sin(i) * 2.0, 0.0, i));
        }
        const AccuracySummary s = stats.Compute().summary;
        ASSERT_TRUE(s.referenceDistance) << c.name;
        EXPECT_EQ(FixText::FarReference(s), c.said) << c.name << ": " << *s.referenceDistance;
    }
    // Against the mean nothing is said.
    CAccuracyStatistics mean;
    mean.Add(FixAt(0.0, 0.0));
    EXPECT_FALSE(mean.Compute().summary.referenceDistance);
    EXPECT_EQ(FixText::FarReference(mean.Compute().summary), "");
}

TEST(ReferencePositionTest, PointsAndWhatIsNone) {
    const std::optional<AccuracyReference> full = ParseReferencePosition("48.1173,11.5167,545.4");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (AccuracyReference{48.1173, 11.5167, 545.4}));
    EXPECT_EQ(ParseReferencePosition("-45.877567, 170.500111"),
              (AccuracyReference{-45.877567, 170.500111, std::nullopt}));
    EXPECT_EQ(ParseReferencePosition("+1,-2,-30"), (AccuracyReference{1, -2, -30}));
    for (const char* bad : {"", "48.1", "48.1,", ",11", "91,0", "0,181", "a,b", "1,2,3,4",
                            "1,2,x", "1e999,2", "48.1;11.5", "nan,1", "1,2,"}) {
        EXPECT_FALSE(ParseReferencePosition(bad)) << bad;
    }
}

}  // namespace
