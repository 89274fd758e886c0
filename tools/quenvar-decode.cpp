// quenvar-decode: feeds raw receiver bytes (a file, or standard input) through
// the sentence pipeline in chunks, as the window takes them from the receive
// ring, and writes what reaches the pages as JSON lines. A log the program
// recorded also holds the marker lines of the commands it sent: they are
// taken out before the pipeline, as the window never passes them through the
// pipeline either.

#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fix/CFixStream.h"
#include "fix/FixJson.h"
#include "nmea/CSentencePipeline.h"
#include "receivers/ReceiverDescription.h"
#include "serial/CByteRing.h"
#include "tools/CDecodeWriter.h"
#include "tools/CLogMarkerFilter.h"
#include "tools/CReceiverClock.h"
#include "tools/CResetLogScanner.h"
#include "tools/IsFolder.h"
#include "tools/CArgumentReader.h"

namespace {

void Usage(std::FILE* out) {
    std::fputs(
        "Usage: quenvar-decode [--chunk N] [--raw] [--summary | --ttff | --sky | --fix] [FILE]\n"
        "Feeds FILE (or standard input) through the sentence pipeline in chunks, as the\n"
        "window takes them from the receive ring, and writes one JSON object per line\n"
        "for each call that reaches the pages: SignalUpdateGsa, SignalUpdateGsv,\n"
        "SatelliteUpdateGsa, SatelliteUpdateGsv, SatelliteUpdateRmc, AdvanceTtff (with\n"
        "the count) and ShowMessage (a message box).\n"
        "A real field whose value is not finite (a number too large for its type, such\n"
        "as 1e999) is written as null. The marker lines of a log (\"# 12:00:01.234 sent\n"
        "Cold reset (SiRF): $PSRF104,...\", a line each command sent, the line of a\n"
        "device that came back, \"# 12:00:05.678 reopened COM2 (/dev/ttyUSB0)\", and the\n"
        "first line, \"# 2026-12-25 10:55:08 Quenvar 0.1.0 COM2 /dev/ttyUSB0 9600 baud,\n"
        "...\")\n"
        "are no receiver bytes: they are left out of the pipeline, whatever their\n"
        "length (one over 4096 characters is cut there). UBX frames (u-blox's\n"
        "binary protocol) among the lines are decoded as the window decodes them, from a\n"
        "raw capture or from a log's marker lines (\"# ubx NAV-PVT B5 62 01 07 ...\", each\n"
        "frame as the raw view shows it), which are read back to the frame's bytes.\n"
        "\n"
        "  --chunk N   bytes handed on at a time, 1 to 8191 (default 1024)\n"
        "  --raw       also each line as received, with its checksum result (AppendText;\n"
        "              a UBX frame: AppendUbxFrame with its marker line),\n"
        "              and beside each satellite number of a GSA or GSV record its\n"
        "              constellation and number within it (\"system\", \"svid\"; null for none)\n"
        "  --summary   only the counts: bytes, lines, checksum failures, records per type,\n"
        "              messages, the log's first line (\"log\", what it holds: program,\n"
        "              port, speed, family, version texts; null for none), the resets\n"
        "              sent (from the log's marker lines) with\n"
        "              their TTFF, the TTFF count and the count at the first fix (ttff);\n"
        "              with UBX frames, \"ubx\": frames, bad ones (checksum, too long),\n"
        "              unknown and damaged ones, and the good ones of each message\n"
        "  --ttff      only one JSON line per reset sent: its RMC count and seconds of\n"
        "              receiver time to the first fix\n"
        "  --sky       only the sky of all constellations, one object each time it changes:\n"
        "              {\"time\":\"hhmmss.ss\" or null,\"satellites\":[{\"system\":\"GPS\",\"prn\":5,\n"
        "              \"elevation\":1,\"azimuth\":47,\"snr\":{\"L1\":23},\"used\":true},...]}\n"
        "              system: GPS, SBAS, GLONASS, Galileo, BeiDou, QZSS or NavIC; prn: the\n"
        "              number within the system; snr: one entry per band (\"other\" for a\n"
        "              signal the receiver leaves unnamed beside signals it names), null where\n"
        "              the receiver left it empty (also elevation and azimuth). A satellite that\n"
        "              no group reports for 5 s of the receiver's RMC time leaves the sky.\n"
        "  --fix       only the fix, one object per navigation epoch (the GGA, RMC, GSA,\n"
        "              GST, VTG, GNS, GLL and ZDA sentences of one UTC time, of any talker,\n"
        "              or a UBX NAV-PVT or NAV-SOL with its epoch's other messages), such as\n"
        "              {\"time\":\"12:00:00.000\", \"date\":\"2024-06-01\", \"mode\":\"3d\",\n"
        "              \"lat\":48.1173, \"lon\":11.5167, \"alt\":545.4, \"used\":8, \"hdop\":1.0,\n"
        "              ..., \"source\":\"NMEA\", \"messages\":[\"GPGGA\", \"GPRMC\"]} (written\n"
        "              without the blanks); mode: none, 2d, 3d or null; alt above mean\n"
        "              sea level, alt_hae above the ellipsoid (m); speed m/s, course\n"
        "              degrees, climb m/s; sigma_lat, sigma_lon, sigma_alt, rms from GST\n"
        "              (m); every value unknown is null\n"
        "  --help      show this text\n"
        "  --version   show the version\n"
        "\n"
        "--chunk's value follows it as a word or after '=' (--chunk=64); an option given\n"
        "twice counts as given last.\n",
        out);
}

// Writes each fix as a JSON line.
class FixPrinter : public IFixSink {
public:
    void OnFix(const FixRecord& fix) override {
        const std::string line = FixJson(fix) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    CDecodeWriter::Options options;
    long chunk = 1024;
    std::optional<std::string> file;
    bool ttffOnly = false;
    auto usage = [](const std::string& why) {
        return CArgumentReader::Refuse("quenvar-decode", why);
    };
    CArgumentReader args(argc, argv);
    while (args.Next()) {
        const std::string arg = args.Name();
        std::string value;
        if (arg == "--chunk") {
            if (!args.TakeValue(value)) {
                return usage(args.Error());
            }
            char* end = nullptr;
            errno = 0;
            chunk = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || errno || *end || chunk < 1 || chunk >= CByteRing::kCapacity) {
                return usage("--chunk takes 1 to " + std::to_string(CByteRing::kCapacity - 1));
            }
            continue;
        }
        if (args.Is({"--raw", "--summary", "--sky", "--fix", "--ttff", "--help", "-h",
                     "--version"}) &&
            !args.TakeNoValue()) {
            return usage(args.Error());
        }
        if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--summary") {
            options.summary = true;
        } else if (arg == "--sky") {
            options.sky = true;
        } else if (arg == "--fix") {
            options.fix = true;
        } else if (arg == "--ttff") {
            ttffOnly = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::fputs("quenvar-decode " QUENVAR_VERSION "\n", stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usage(args.Unknown());
        } else if (!file) {
            file = arg;
        } else {
            return usage("one FILE at a time, not " + *file + " and " + arg);
        }
    }
    const char* const path = file ? file->c_str() : nullptr;

    if (options.fix && (options.summary || options.sky || ttffOnly)) {
        return usage("--fix goes with none of --summary, --ttff and --sky");
    }

    int fd = STDIN_FILENO;
    if (path && std::strcmp(path, "-") != 0) {
        if (IsFolder(path)) {
            std::fprintf(stderr, "quenvar-decode: %s: is a folder, not a receiver log\n", path);
            return 1;
        }
        fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "quenvar-decode: %s: %s\n", path, std::strerror(errno));
            return 1;
        }
    }

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    if (ttffOnly) {
        options.summary = true;  // nothing else written on the way
    }
    CDecodeWriter writer(stdout, options);
    FixPrinter fixes;
    CFixStream fixStream(fixes);
    if (options.fix) {
        writer.SetFixStream(&fixStream);
    }
    CSentencePipeline pipeline(writer);
    writer.SetPipeline(&pipeline);
    pipeline.SetSkyWanted(options.sky && !options.summary);
    // The summary counts the calls; what they carry is never written.
    pipeline.SetRecordsWanted(!options.summary);
    // A file is read far faster than it was received: the sky's clock is the
    // receiver's own, the time of its latest RMC.
    CReceiverClock clock(pipeline);
    pipeline.SetSkyClock([&clock] { return clock.Now(); });
    // The resets' records wait in a temporary file, not in memory, for the
    // end of the input.
    std::FILE* const resetSpool = std::tmpfile();
    if (!resetSpool) {
        std::fprintf(stderr, "quenvar-decode: temporary file: %s\n", std::strerror(errno));
        return 1;
    }
    bool firstReset = true;
    CResetLogScanner resets([&](const CResetLogScanner::Reset& reset) {
        const std::string json = CResetLogScanner::Json(reset);
        if (!ttffOnly && !firstReset) {
            std::fputc(',', resetSpool);
        }
        std::fwrite(json.data(), 1, json.size(), resetSpool);
        if (ttffOnly) {
            std::fputc('\n', resetSpool);
        }
        firstReset = false;
    });
    std::optional<std::string> logHeader;
    // The receiver bytes of each block read are handed on a chunk at a
    // time, where they stand: as the window takes them from the receive
    // ring, a line within a chunk is read in place, and one that straddles
    // chunks is assembled.
    const std::size_t piece = static_cast<std::size_t>(chunk);
    std::size_t stored = 0;  // of the chunk handed on so far
    CLogMarkerFilter markers(
        [&](const std::uint8_t* data, std::size_t n) {
            resets.Feed(data, n);
            while (n > 0) {
                const std::size_t take = std::min(n, piece - stored);
                pipeline.OnBytes(data, take);
                stored = (stored + take) % piece;
                data += take;
                n -= take;
            }
        },
        [&](const std::string& line) {
            if (const auto header = ParseLogHeaderLine(line)) {
                if (!logHeader) {
                    logHeader = *header;  // the first: a log holds one
                }
                return;
            }
            resets.OnMarker(line);
        });

    std::vector<std::uint8_t> buffer(piece * std::max<std::size_t>(1, 65536 / piece));
    std::uint64_t total = 0;
    for (;;) {
        // Read a block of whole chunks (a short read from a pipe is topped up)
        // unless the input ends, so the chunking does not depend on how the
        // input arrives; then store and hand on one chunk at a time.
        std::size_t n = 0;
        while (n < buffer.size()) {
            const ssize_t got = read(fd, buffer.data() + n, buffer.size() - n);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                std::fprintf(stderr, "quenvar-decode: read: %s\n", std::strerror(errno));
                return 1;
            }
            if (got == 0) {
                break;
            }
            n += static_cast<std::size_t>(got);
        }
        if (n == 0) {
            break;
        }
        total += n;
        markers.Feed(buffer.data(), n);
        stored = 0;
        if (n < buffer.size()) {
            break;
        }
    }
    markers.Finish();
    fixStream.Flush();
    resets.Finish();
    if (std::fflush(resetSpool) != 0 || std::ferror(resetSpool) ||
        std::fseek(resetSpool, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "quenvar-decode: temporary file: %s\n", std::strerror(errno));
        return 1;
    }
    if (ttffOnly) {
        writer.Flush();
        CDecodeWriter::CopyStream(resetSpool, stdout);
    } else {
        writer.SetResetsSpool(resetSpool);
        if (logHeader) {
            writer.SetLogHeader(*logHeader);
        }
        writer.Finish(total);
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "quenvar-decode: write: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
