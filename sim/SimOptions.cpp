/*
 * Turns the command line into a SimOptions, or into false and an error text, and holds the help
 * text. Parse starts from the defaults and walks the words once, splitting each option into name
 * and value and passing the value to helpers that check its form and range. The first failure ends
 * the walk. Rules that tie options to each other are tested after it, since options may come in
 * any order. A start time or seed that was not given is filled in last, from the clock or a fixed
 * date.
 */
#include "sim/SimOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "sim/CSimPort.h"
#include "sim/CReplaySource.h"
#include "sim/UtcTime.h"

#include <termios.h>

namespace {

// A limit as the user would write it: 1000, 0.5, -90.
std::string Plain(double v) {
    // Fifteen digits print 0.1 as 0.1, where seventeen would show its binary rounding, and print
    // the limit 1e9 as 1000000000, where plain %g would give 1e+09. The longest result, with sign,
    // point and exponent, stays well under 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The start time of a seeded run without --time.
constexpr std::int64_t kSeededStart = 1717243200;  // 2024-06-01T12:00:00Z

// Accepts text only if strtod reads it to the end and the value lies within lo and hi, both
// included; out is untouched on failure. Empty text needs its own test, because strtod would
// return 0 with end at the terminator, which looks like a complete number.
bool ToDouble(const std::string& text, double lo, double hi, double& out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // "12abc" stops at the "a" and is refused by *end; "1e999" sets errno. The isfinite test is
    // needed for "nan", which strtod accepts and which would pass both range comparisons, as each
    // is false for it.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

// Reads a decimal whole number up to hi. The first character must be a digit because strtoull
// itself would skip blanks and take a sign, turning "-1" into the largest value instead of
// failing.
bool ToUnsigned(const std::string& text, unsigned long long hi, unsigned long long& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // With hi at the largest 64-bit value, as --seed passes it, v > hi cannot be true; a number
    // too long for 64 bits is then caught by errno alone.
    if (errno != 0 || *end != '\0' || v > hi) {
        return false;
    }
    out = v;
    return true;
}

// Splits "a,b,c" at its commas.
std::vector<std::string> CommaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = text.find(',', pos);
        // Empty items are kept, so "gps,,beidou" gives three items and "gps," two, the last one
        // empty; even an empty text gives one empty item. The caller can therefore refuse stray
        // commas instead of passing over them.
        items.push_back(text.substr(pos, comma == text.npos ? comma : comma - pos));
        if (comma == text.npos) {
            return items;
        }
        pos = comma + 1;
    }
}

// --gnss gps,glonass,galileo,beidou: any of them, each once, kept in the
// order the receiver reports them.
bool ParseSystems(const std::string& value, std::vector<SimSystem>& out, std::string& error) {
    // The index of a name here is also its index in chosen and in kSimSystems, so the three must
    // stay in the same order and of the same length.
    static constexpr const char* kNames[] = {"gps", "glonass", "galileo", "beidou"};
    bool chosen[4] = {};
    for (const std::string& item : CommaList(value)) {
        int found = -1;
        for (int i = 0; i < 4; ++i) {
            found = item == kNames[i] ? i : found;
        }
        // An empty item matches no name, so a stray comma or an empty list ends here as well as a
        // misspelt name. The chosen test refuses "gps,gps". Nothing has been written to out yet,
        // so a failure leaves the earlier list.
        if (found < 0 || chosen[found]) {
            error = "--gnss needs a list of gps, glonass, galileo and beidou, each once, not \"" +
                    value + "\"";
            return false;
        }
        chosen[found] = true;
    }
    out.clear();
    // Walking the flags instead of the items gives the fixed order: "beidou,gps" sets chosen[3]
    // and then chosen[0], and out receives the GPS entry first.
    for (int i = 0; i < 4; ++i) {
        if (chosen[i]) {
            out.push_back(kSimSystems[i]);
        }
    }
    return true;
}

// Versions are compared as text and not as numbers, because 4.1 and 4.10 would be the same number:
// "4.10" is accepted, "4.1" and "4" are not. A new version needs an entry in the table and its
// name in the error text.
bool ParseNmeaVersion(const std::string& value, NmeaVersion& out, std::string& error) {
    struct Name {
        const char* text;
        NmeaVersion version;
    };
    static constexpr Name kVersions[] = {{"2.3", NmeaVersion::V2_3},
                                         {"4.0", NmeaVersion::V4_0},
                                         {"4.10", NmeaVersion::V4_10},
                                         {"4.11", NmeaVersion::V4_11}};
    for (const Name& n : kVersions) {
        if (value == n.text) {
            out = n.version;
            return true;
        }
    }
    error = "--nmea needs 2.3, 4.0, 4.10 or 4.11, not \"" + value + "\"";
    return false;
}

// E,N,U in metres, each within 100 km.
bool ParseBias(const std::string& value, std::array<double, 3>& bias, std::string& error) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t comma = value.find(',', start);
        // The first two numbers must be followed by a comma and the third must not. For "1,2" the
        // search at k = 1 finds none, so true == true refuses it; for "1,2,3,4" a comma is found
        // at k = 2, so false == false does. The numbers before the bad one are already in bias by
        // then.
        if ((k < 2) == (comma == std::string::npos) ||
            !ToDouble(value.substr(start, comma == std::string::npos ? comma : comma - start),
                      -100000.0, 100000.0, bias[k])) {
            error = "--position-bias needs E,N,U in metres (each -100000 to 100000), not \"" +
                    value + "\"";
            return false;
        }
        // After the third number comma is npos and the sum wraps to 0, which is harmless as the
        // loop ends there and start is not read again.
        start = comma + 1;
    }
    return true;
}

bool ParseBands(const std::string& value, bool& dualBand, std::string& error) {
    // Just these two spellings are taken, so "L5", "L5,L1" and "L1, L5" with a blank are errors.
    // The comparison in the next line then only has to tell the two apart.
    if (value == "L1" || value == "L1,L5") {
        dualBand = value != "L1";
        return true;
    }
    error = "--bands needs L1 or L1,L5, not \"" + value + "\"";
    return false;
}

}  // namespace

// Fills o from argv[1] on and returns true when the whole line is valid. On false, error says why
// and o may be half filled, so it must not be used. The caller should pass error empty: several
// branches write their own message only if none is there yet.
bool SimOptions::Parse(int argc, char** argv, SimOptions& o, std::string& error) {
    o = SimOptions();
    bool hasTime = false;
    bool timeNow = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        // Only words that begin with "--" are split, so "-v=1" stays whole and ends as an unknown
        // option. The first "=" counts: "--link=/tmp/a=b" gives the value "/tmp/a=b". The value is
        // copied out before resize cuts it off the name.
        if (const std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != name.npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        // Options that take a value read it from "--name=value" or the next word.
        auto take = [&]() -> bool {
            if (hasValue) {
                return true;
            }
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            // The next word is taken whatever it looks like, which lets "--lat -33.9" work; it
            // also means that in "--link --gst" the second word becomes the path. Advancing i
            // keeps the loop from reading the value again as an option.
            value = argv[++i];
            hasValue = true;
            return true;
        };
        // Takes the value and checks it in one step, both limits included. The message is built
        // from the same lo and hi that are tested, so it cannot drift from the range. out keeps
        // its old content on failure.
        auto number = [&](double lo, double hi, double& out) -> bool {
            if (!take()) {
                return false;
            }
            if (!ToDouble(value, lo, hi, out)) {
                error = name + " needs a number from " + Plain(lo) + " to " + Plain(hi) +
                        ", not \"" + value + "\"";
                return false;
            }
            return true;
        };
        auto rate = [&](double& out) { return number(0.0, 1.0, out); };
        // For options without a value. "--gst=1" is refused here, while in "--gst 1" the 1 is left
        // for the next turn of the loop and fails there as an unknown option.
        auto flag = [&](bool& out) -> bool {
            if (hasValue) {
                error = name + " takes no value";
                return false;
            }
            out = true;
            return true;
        };

        // Each branch below leaves ok false and error filled when it fails. Some assign to o even
        // then, which does no harm because the test after the chain returns before anything reads
        // it.
        bool ok = true;
        if (name == "--help" || name == "-h") {
            // Parsing goes on after --help and --version, so a bad option elsewhere on the line,
            // or a forbidden combination, still makes Parse return false.
            ok = flag(o.help);
        } else if (name == "--version") {
            ok = flag(o.version);
        } else if (name == "--speed") {
            ok = number(0.0, 1000.0, o.speed);
        } else if (name == "--seed") {
            unsigned long long v = 0;
            ok = take() && ToUnsigned(value, ~0ull, v);
            // A missing value leaves hasValue false and the message from take stands. With a value
            // present, take cannot have failed, so the fault lies in the number and this text is
            // the right one.
            if (hasValue && !ok && error.empty()) {
                error = "--seed needs a whole number, not \"" + value + "\"";
            }
            o.seed = v;
            o.hasSeed = true;
        } else if (name == "--time") {
            ok = take();
            UtcTime t;
            // "now" is only noted here; the clock is read after the loop, where the case of no
            // --time at all is settled too.
            if (ok && value == "now") {
                timeNow = true;
            } else if (ok && UtcTime::Parse(value, t)) {
                o.startTime = t.ToUnix();
            } else if (ok) {
                error = "--time needs now or YYYY-MM-DDTHH:MM:SS (UTC), not \"" + value + "\"";
                ok = false;
            }
            hasTime = true;
        } else if (name == "--lat") {
            ok = number(-89.9, 89.9, o.latitude);
        } else if (name == "--lon") {
            ok = number(-180.0, 180.0, o.longitude);
        } else if (name == "--alt") {
            ok = number(-1000.0, 20000.0, o.altitude);
        } else if (name == "--mask") {
            ok = number(0.0, 90.0, o.mask);
        } else if (name == "--cn0-offset") {
            ok = number(-30.0, 30.0, o.cn0Offset);
        } else if (name == "--ttff-scale") {
            ok = number(0.1, 10.0, o.ttffScale);
        } else if (name == "--position-noise") {
            double v = 0.0;
            ok = number(0.0, 1000.0, v);
            o.positionNoise = v;
        } else if (name == "--position-bias") {
            std::array<double, 3> bias{};
            ok = take() && ParseBias(value, bias, error);
            o.positionBias = bias;
        } else if (name == "--gst") {
            ok = flag(o.gst);
        } else if (name == "--start") {
            ok = take();
            if (ok && value == "hot") {
                o.start = ResetType::Hot;
            } else if (ok && value == "warm") {
                o.start = ResetType::Warm;
            } else if (ok && value == "cold") {
                o.start = ResetType::Cold;
            } else if (ok && value == "factory") {
                o.start = ResetType::Factory;
            } else if (ok) {
                error = "--start needs hot, warm, cold or factory, not \"" + value + "\"";
                ok = false;
            }
        } else if (name == "--gll") {
            ok = flag(o.gll);
        } else if (name == "--zda") {
            ok = flag(o.zda);
        } else if (name == "--gsv-every") {
            double v = 0;
            ok = number(1, 3600, v);
            // The value is read as a double, so a fraction shows up as a difference after the
            // cast: 2.5 becomes 2 and is refused, while 10 and 1e1 both give 10. The range keeps
            // the cast within int.
            o.gsvEvery = static_cast<int>(v);
            if (ok && v != o.gsvEvery) {
                error = "--gsv-every needs a whole number of seconds";
                ok = false;
            }
        } else if (name == "--gnss") {
            ok = take() && ParseSystems(value, o.systems, error);
        } else if (name == "--nmea") {
            ok = take() && ParseNmeaVersion(value, o.nmea, error);
        } else if (name == "--bands") {
            ok = take() && ParseBands(value, o.dualBand, error);
        } else if (name == "--replay") {
            ok = take();
            // Whether the log can be played is tested after the loop. An empty path must be
            // refused here, since the later tests take an empty replayPath to mean that --replay
            // was not given.
            o.replayPath = value;
            if (ok && value.empty()) {
                error = "--replay needs the path of a recorded log";
                ok = false;
            }
        } else if (name == "--loop") {
            ok = flag(o.loop);
        } else if (name == "--rate") {
            ok = number(0.001, 100000.0, o.rate);
        } else if (name == "--output") {
            ok = take();
            o.outputPath = value;
            if (ok && value.empty()) {
                error = "--output needs a path, or - for standard output";
                ok = false;
            }
        } else if (name == "--count") {
            unsigned long long v = 0;
            // 0 would be no limit at all: refused, as a --duration of 0 is.
            ok = take() && ToUnsigned(value, 1000000000ull, v) && v > 0;
            if (hasValue && !ok && error.empty()) {
                error = "--count needs a whole number from 1 to 1000000000, not \"" + value + "\"";
            }
            // The limit of 1000000000 is below 2^31, so the cast keeps the value even where long
            // has 32 bits.
            o.count = static_cast<long>(v);
        } else if (name == "--duration") {
            ok = number(0.001, 1e9, o.duration);
        } else if (name == "--bad-checksum") {
            ok = rate(o.faults.badChecksum);
        } else if (name == "--lost-bytes") {
            ok = rate(o.faults.lostBytes);
        } else if (name == "--split") {
            ok = rate(o.faults.split);
        } else if (name == "--nul") {
            ok = rate(o.faults.nul);
        } else if (name == "--garbage") {
            ok = rate(o.faults.garbage);
        } else if (name == "--long-line") {
            ok = rate(o.faults.longLine);
        } else if (name == "--many-commas") {
            ok = rate(o.faults.manyCommas);
        } else if (name == "--gsv-drop") {
            ok = rate(o.faults.gsvDrop);
        } else if (name == "--unplug") {
            ok = rate(o.faults.unplug);
        } else if (name == "--unplug-at" || name == "--unplug-for") {
            // The two options share their range, 1 to 1000000000, and their message, which puts in
            // the name used. 0 parses as a number but fails v > 0, so it gets the same message as
            // a word would.
            unsigned long long v = 0;
            ok = take() && ToUnsigned(value, 1000000000ull, v) && v > 0;
            if (hasValue && !ok && error.empty()) {
                error = name + " needs a whole number of seconds from 1, not \"" + value + "\"";
            }
            if (name == "--unplug-at") {
                o.unplugAt = static_cast<long>(v);
            } else {
                o.unplugFor = static_cast<int>(v);
            }
        } else if (name == "--link") {
            ok = take();
            o.linkPath = value;
            if (ok && value.empty()) {
                error = "--link needs a path";
                ok = false;
            }
        } else if (name == "--family") {
            ok = take();
            if (ok) {
                // An unknown word gives an empty family, which is the sign of failure here.
                // Without --family the member keeps its default, and the comparisons with Ublox
                // after the loop then decide what is allowed.
                o.family = FamilyFromWord(value);
                if (!o.family) {
                    error = "--family needs sirf, mtk or ublox, not \"" + value + "\"";
                    ok = false;
                }
            }
        } else if (name == "--protocol") {
            // Only the word is checked here. Whether the family fits is tested after the loop, so
            // "--protocol ubx --family ublox" works in either order.
            ok = take();
            if (ok) {
                if (value == "nmea") {
                    o.protocol = SimOptions::Protocol::Nmea;
                } else if (value == "ubx") {
                    o.protocol = SimOptions::Protocol::Ubx;
                } else if (value == "both") {
                    o.protocol = SimOptions::Protocol::Both;
                } else {
                    error = "--protocol needs nmea, ubx or both, not \"" + value + "\"";
                    ok = false;
                }
            }
        } else if (name == "--ublox-generation") {
            ok = take();
            if (ok) {
                // Compared as text, so "07" and "9.0" are refused and the member can only become 7
                // or 9.
                if (value == "7" || value == "9") {
                    o.ubloxGeneration = value == "9" ? 9 : 7;
                } else {
                    error = "--ublox-generation needs 7 or 9, not \"" + value + "\"";
                    ok = false;
                }
            }
        } else if (name == "--baud") {
            unsigned long long v = 0;
            // The order matters: ToUnsigned fills v and holds it to 4000000 before the cast to
            // int, and only then is SpeedOf asked. A number that it maps to B0 is refused, even
            // one within the limit.
            ok = take() && ToUnsigned(value, 4000000ull, v) && CSimPort::SpeedOf(static_cast<int>(v)) != B0;
            if (hasValue && !ok) {
                error = "--baud needs a serial speed such as 9600 or 38400, not \"" + value + "\"";
            }
            o.baud = static_cast<int>(v);
        } else if (name == "--ignore-resets") {
            ok = flag(o.ignoreResets);
        } else if (name == "--verbose" || name == "-v") {
            ok = flag(o.verbose);
        } else {
            error = "unknown option " + name;
            ok = false;
        }
        // Stops at the first bad option, so error describes that one and later words are not
        // looked at.
        if (!ok) {
            return false;
        }
    }
    // From here on the options are tested against each other. An empty path means that the option
    // was not given, which holds because both branches refuse an empty value.
    if (!o.linkPath.empty() && !o.outputPath.empty()) {
        error = "--link is for the pseudo-terminal: not with --output";
        return false;
    }
    // A rate above 0 shows that --rate was given, as its branch accepts nothing below 0.001.
    if ((o.loop || o.rate > 0.0) && o.replayPath.empty()) {
        error = "--loop and --rate need --replay";
        return false;
    }
    // IsPlayable leaves only its reason in error, so the option's name is put in front of it. It
    // is asked only when a path was given.
    if (!o.replayPath.empty() && !CReplaySource::IsPlayable(o.replayPath, error)) {
        error = "--replay " + error;
        return false;
    }
    // Generation 7 passes with any family, because the value cannot show whether it was typed or
    // is the default; only 9 needs u-blox.
    if (o.ubloxGeneration != 7 && o.family != ReceiverFamily::Ublox) {
        error = "--ublox-generation needs --family ublox";
        return false;
    }
    if (o.protocol != SimOptions::Protocol::Nmea && o.family != ReceiverFamily::Ublox) {
        error = "--protocol ubx and both need --family ublox";
        return false;
    }
    // The limit applies where NMEA is sent. With --protocol ubx alone there are no GSV sentences
    // to mix the bands up, so "--bands L1,L5 --protocol ubx" passes with --nmea 2.3, while "both"
    // does not.
    if (o.dualBand && !HasSignalIds(o.nmea) && o.protocol != SimOptions::Protocol::Ubx) {
        error = "--bands L1,L5 needs --nmea 4.10 or 4.11: older GSV sentences carry no band";
        return false;
    }
    // Four cases: "--time now" reads the clock even with a seed; neither option reads it too; a
    // seed alone takes the fixed date, so that the same command repeats the same run on another
    // day; a written time was stored in the loop and is left alone.
    if (timeNow || (!hasTime && !o.hasSeed)) {
        o.startTime = static_cast<std::int64_t>(std::time(nullptr));
    } else if (!hasTime) {
        o.startTime = kSeededStart;
    }
    // The seconds since 1970 fill the low 32 bits and the processor time used so far goes into the
    // upper half, so that two runs begun in the same second can still differ. hasSeed stays false,
    // which keeps the seed recognisable as not chosen by the user.
    if (!o.hasSeed) {
        o.seed = static_cast<std::uint64_t>(std::time(nullptr)) ^
                 (static_cast<std::uint64_t>(std::clock()) << 32);
    }
    return true;
}

// Returns a string literal, which lives as long as the program and must not be freed. The text is
// raw: line breaks and columns appear as typed, and a closing parenthesis directly followed by a
// double quote would end it. Ranges, defaults and option names are written out by hand, so a
// change in Parse or in the defaults of SimOptions has to be repeated here.
const char* SimOptions::HelpText() {
    return R"(Usage: quenvar-sim [OPTIONS]

A SiRF-style GPS receiver for testing Quenvar without one. It writes NMEA 0183
at 1 Hz (GGA, GSA, GSV, RMC, VTG; GLL and ZDA on request) from simulated GPS
(and on request GLONASS, Galileo and BeiDou) constellations over a fixed
observer, and acts on the $PSRF104 reset commands
it is sent (hot, warm, cold, factory): the fix is lost and comes back after
2-4 s (hot), 28-32 s (warm), 38-42 s (cold) or 43-47 s (factory).

Without --output it opens a pseudo-terminal, prints the path of its slave
side alone on the first line of standard output and runs until SIGINT or
SIGTERM (or --count/--duration).

Output:
  --output PATH      write to a device or file instead ("-": standard output,
                     with commands read from standard input)
  --speed K          run the receiver's clock K times faster, time stamps
                     included (default 1; 0: as fast as possible)
  --count N          stop after N seconds of output (replay: N steps); N from 1
  --duration S       stop after S real seconds; S from 0.001
  --verbose, -v      report the commands received and the device going away
                     and coming back on standard error
  --link PATH        keep a symbolic link at PATH to the pseudo-terminal: it
                     goes away with the device and points at the new one when
                     the device comes back

Receiver:
  --seed N           seed of the random numbers: the same options give the
                     same bytes (default: from the clock)
  --time T           UTC time of the first second, YYYY-MM-DDTHH:MM:SS or now
                     (default: now; with --seed 2024-06-01T12:00:00)
  --lat DEG          observer latitude, negative south (default 48.1173)
  --lon DEG          observer longitude, negative west (default 11.5167)
  --alt M            observer altitude above sea level (default 545.4)
  --mask DEG         elevation mask: lower satellites are not tracked (default 5)
  --start TYPE       power up as after a hot, warm, cold or factory reset
                     (default hot)
  --cn0-offset DB    hear every satellite DB dB-Hz stronger (or, negative,
                     weaker), as a receiver with a better or worse antenna
                     path; a signal then below 20 dB-Hz is not tracked.
                     Receivers of one --seed and --time see the same sky
  --ttff-scale K     take K times as long to fix after each reset (0.1 to 10)
  --position-noise M report positions with white noise of M metres (1 sigma)
                     on each axis, east, north and up, about the observer (in
                     place of the slow wander of about 0.5 m)
  --position-bias E,N,U
                     report positions E metres east, N north and U up of the
                     observer (before the noise)
  --gst              also send GST after VTG: the error estimates (1 sigma)
                     of latitude, longitude and altitude, the noise set
  --gll, --zda       also send GLL, ZDA
  --gsv-every N      send the GSV group every N seconds (default 1)
  --family F         act as a receiver of family sirf, mtk (MediaTek) or ublox:
                     its start-up texts (again after each reset), its answers to
                     $PMTK605 and UBX-MON-VER, its own resets obeyed ($PSRF104,
                     $PMTK101-104, UBX-CFG-RST after CFG-CFG for factory) and
                     every other family's commands ignored (default: the SiRF
                     receiver without start-up texts)
  --protocol P       with --family ublox: send nmea (the default), ubx (UBX
                     frames alone: NAV-STATUS with the receiver's own TTFF after
                     each reset, NAV-DOP, NAV-PVT, NAV-SAT, NAV-SIG with
                     --bands L1,L5, and MON-VER, each second) or both; CFG-MSG (and
                     CFG-VALSET on generation 9) turn each sentence and message
                     on or off, answered by ACK-ACK, or ACK-NAK if not known
  --ublox-generation G  with --family ublox: 7 (the default; MON-VER says
                     protocol version 14.00) or 9 (27.11, takes CFG-VALSET)
  --ignore-resets    obey no reset command: keep the fix whatever is sent (a
                     receiver whose family the monitor got wrong)
  --baud N           on a pseudo-terminal: send nothing valid (line noise) and
                     ignore commands until the monitor sets the terminal to N
                     baud; N is shown in the version texts
  --gnss LIST        the constellations tracked, any of gps, glonass, galileo
                     and beidou, comma-separated (default gps); with more than
                     GPS the fix comes as $GNGGA, $GNRMC, ... with one $GNGSA
                     per constellation and GSV groups from $GPGSV, $GLGSV,
                     $GAGSV and $BDGSV ($GBGSV from NMEA 4.10 on)
  --nmea VERSION     2.3, 4.0, 4.10 or 4.11 (default 2.3; 4.0 writes what 2.3
                     does). 4.10 and 4.11 add the GSA system ID, the GSV
                     signal ID and the RMC navigational status, and number
                     Galileo 1-36 and BeiDou 1-63 (before: 301-336, 201-263)
  --bands LIST       L1 (default) or L1,L5: also track the second band (GPS
                     L5, Galileo E5a, BeiDou B2a) in GSV groups of their own;
                     needs --nmea 4.10 or 4.11

Replay:
  --replay FILE      play a recorded log (a file, a device or a pipe) instead,
                     at its own pace (by its time stamps, an epoch without
                     one paced as its neighbours); lines beginning with # are
                     left out, but a log's "# ubx ..." lines are played as the
                     UBX frames they show; a log with nothing else to play is
                     refused
  --rate N           play N lines (or frames) per second instead
  --loop             start over at the end

Faults (each a probability from 0 to 1):
  --bad-checksum P   per sentence: wrong checksum
  --lost-bytes P     per sentence: 1 to 8 bytes lost
  --split P          per sentence: written in two parts
  --nul P            per sentence: NUL bytes inside it
  --garbage P        per sentence: line noise before it
  --long-line P      per second: an over-long sentence (83 to 9000 characters)
  --many-commas P    per second: a GSA sentence with 20 or more commas
  --gsv-drop P       per GSV group: its last message lost
  --unplug P         per second: the device goes away for 3 to 6 s (a new
                     pseudo-terminal then opens and its path is printed)
  --unplug-at N      the device goes away at second N of output
  --unplug-for S     and stays away S seconds (default 5)

A receiver that never fixes: --mask 90 (no satellite stands above it).

  --help, -h         show this text
  --version          show the version
)";
}
