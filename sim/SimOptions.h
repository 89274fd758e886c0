#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receivers/ReceiverFamily.h"

#include "sim/FaultRates.h"
#include "sim/NmeaVersion.h"
#include "sim/ResetType.h"
#include "sim/SimSystem.h"

// The command line of quenvar-sim.
struct SimOptions {
    double speed = 1.0;  // receiver seconds per real second; 0: no waiting
    std::uint64_t seed = 0;
    bool hasSeed = false;
    std::int64_t startTime = -1;  // UTC seconds since 1970; -1: see Parse
    double latitude = 48.1173;
    double longitude = 11.5167;
    double altitude = 545.4;
    double mask = 5.0;
    ResetType start = ResetType::Hot;
    bool gll = false;
    bool zda = false;
    int gsvEvery = 1;
    std::vector<SimSystem> systems = {SimSystem::Gps};  // --gnss, in kSimSystems order
    NmeaVersion nmea = NmeaVersion::V2_3;
    bool dualBand = false;  // --bands L1,L5
    double cn0Offset = 0.0;  // dB added to every signal
    double ttffScale = 1.0;  // the times to fix scaled
    // The position: white noise of this many metres (1 sigma) on each axis in
    // place of the slow wander, and a fixed offset east, north and up.
    std::optional<double> positionNoise;
    std::optional<std::array<double, 3>> positionBias;
    bool gst = false;  // also send GST, the receiver's error estimates
    std::string replayPath;
    bool loop = false;
    double rate = 0.0;       // replay lines per second; 0: by the log's time stamps
    std::string outputPath;  // empty: a pseudo-terminal of our own; "-": standard output
    long count = 0;          // stop after this many seconds of output; 0: never
    double duration = 0.0;   // stop after this many real seconds; 0: never
    FaultRates faults;
    long unplugAt = 0;        // the device goes away at this second of output; 0: never
    int unplugFor = 5;        // for this many seconds
    std::string linkPath;     // a symbolic link kept pointing at the pseudo-terminal
    // The receiver family; none: the SiRF receiver of old, byte for byte.
    std::optional<ReceiverFamily> family;
    // What a u-blox receiver sends: NMEA sentences, UBX frames, or both.
    enum class Protocol { Nmea, Ubx, Both };
    Protocol protocol = Protocol::Nmea;
    // A u-blox receiver's generation: 7 (CFG-MSG, protocol version 14.00)
    // or 9 (CFG-VALSET as well, protocol version 27.11).
    int ubloxGeneration = 7;
    bool ignoreResets = false;  // answer queries but obey no reset
    int baud = 0;  // 0: any speed; else valid output only while the terminal is at it
    bool verbose = false;
    bool help = false;
    bool version = false;

    // Fills options from the command line. Without --time the receiver starts
    // at the current time, or with --seed at a fixed one, so that the same
    // options give the same bytes. False with a message in error for a bad
    // command line.
    static bool Parse(int argc, char** argv, SimOptions& options, std::string& error);

    static const char* HelpText();
};
