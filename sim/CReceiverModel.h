#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/CConstellation.h"
#include "sim/CSimRandom.h"
#include "sim/ResetType.h"
#include "sim/SimEpoch.h"

// The simulated receiver: tracks the satellites over a fixed observer, loses
// its fix at a reset and gets it back after a time that depends on what the
// reset cleared. Time advances one second per Step; nothing here reads a clock.
class CReceiverModel {
public:
    struct Setup {
        double latitude = 48.1173;   // degrees
        double longitude = 11.5167;  // degrees
        double altitude = 545.4;     // metres above mean sea level
        double mask = 5.0;           // elevation mask, degrees: lower satellites are not tracked
        std::int64_t startTime = 0;  // UTC of the first second, seconds since 1970
        std::uint64_t seed = 1;
        ResetType start = ResetType::Hot;                   // how the receiver powers up
        std::vector<SimSystem> systems = {SimSystem::Gps};  // tracked, in kSimSystems order
        bool dualBand = false;  // also tracks the second band (L5, E5a, B2a)
        // The receiver's own character: every signal heard this many dB
        // stronger (weaker when negative), a signal then below
        // kMinTrackedCn0 not tracked; and its times to fix scaled.
        double cn0Offset = 0.0;
        double ttffScale = 1.0;
        // Positions with white noise of this sigma (metres, each axis) in
        // place of the wander, and offset by the bias (east, north, up),
        // placed exactly on the WGS-84 ellipsoid; without either, the wander
        // of old.
        std::optional<double> positionNoise;
        std::array<double, 3> positionBias{};
        bool hasPositionBias = false;
    };

    // With a C/N0 offset, weaker signals than this are lost.
    static constexpr int kMinTrackedCn0 = 20;

    // Seconds from a reset to the first fix, both ends included.
    struct TtffRange {
        int first;
        int last;
    };
    static TtffRange Ttff(ResetType type);

    explicit CReceiverModel(const Setup& setup);

    // Takes effect with the next Step: that second is the first after the reset.
    void Reset(ResetType type);

    // The next second.
    SimEpoch Step();

private:
    struct Track {
        std::int64_t acquireAt = 0;  // first second with a signal
        std::int64_t listFrom = 0;   // first second in the GSV list (searching after a cold start)
        bool aboveMask = true;
        double bias = 0.0;  // the satellite's own signal offset, dB
    };

    std::vector<SatelliteLook> Look(std::int64_t unixTime) const;
    // The C/N0 of a satellite as heard, and its second band's (-1 for none).
    // The random numbers drawn are the same whatever the receiver's character,
    // so two receivers of one seed see the same sky.
    void Snr(const Track& track, double elevation, std::int64_t second, bool secondBand,
             int& snr, int& snr2);
    int SecondBandSnr(int snr);
    int Heard(double snr) const;
    int Scaled(int seconds) const;
    void ComputeDop(const std::vector<SatelliteLook>& used, SimEpoch& epoch) const;
    void MoveFix(SimEpoch& epoch);
    // The position set exactly: the observer, the bias and the noise.
    void PlaceFix(SimEpoch& epoch);

    Setup m_setup;
    std::vector<CConstellation> m_constellations;
    CSimRandom m_random;
    std::vector<Track> m_tracks;  // in the constellations' order
    std::int64_t m_second = 0;    // index of the next Step, from 0
    std::int64_t m_fixFrom = 0;   // first second that may have a fix
    bool m_bSkyUnknown = false;   // after a cold start, until the first fix
    bool m_bHadFix = false;       // a fix since the last reset (speed needs two)
    double m_north = 0.0;         // position error, metres
    double m_east = 0.0;
    double m_up = 0.0;
};
