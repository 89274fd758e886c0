// Runs the real quenvar-decode program on the recorded logs.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/RecordedLogs.h"
#include "tests/tools/CommandOutput.h"

namespace {

const std::string kDecode = QUENVAR_DECODE;
const std::filesystem::path kLogs = kTestData / "nmea";

std::string Quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

TEST(QuenvarDecodeTest, OutputDoesNotDependOnTheChunkSizeOrTheInputPath) {
    for (const std::filesystem::path& log : GpsLogPaths()) {
        ASSERT_TRUE(std::filesystem::exists(log)) << log << " is missing";
        const std::string file = Quote(log);
        const CommandOutput reference = RunCommand(kDecode + " --raw " + file);
        ASSERT_EQ(reference.status, 0) << file;
        ASSERT_FALSE(reference.out.empty()) << file;
        for (const char* chunk : {"1", "7", "333", "8191"}) {
            EXPECT_EQ(RunCommand(kDecode + " --raw --chunk " + chunk + " " + file).out,
                      reference.out)
                << file << " chunk " << chunk;
        }
        EXPECT_EQ(RunCommand("cat " + file + " | " + kDecode + " --raw").out, reference.out)
            << file;
    }
}

TEST(QuenvarDecodeTest, RawLinesGiveBackTheStreamWithoutNulBytes) {
    // Each line is written after the calls it caused, line ending included,
    // so the raw lines together are the input from its first "$" on, minus
    // NUL bytes and the garbage between a line feed and the next "$".
    const CommandOutput r = RunCommand(kDecode + " --raw " + Quote(kLogs / "bu353s4.log"));
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    int appends = 0;
    int gsa = 0;
    std::string lastCall;
    while (std::getline(lines, line)) {
        if (line.rfind("{\"call\":\"AppendText\"", 0) == 0) {
            ++appends;
            if (lastCall == "SatelliteUpdateGsa") {
                ++gsa;
            }
        }
        lastCall = line.substr(9, line.find('"', 9) - 9);
    }
    EXPECT_EQ(appends, 96);  // the log's lines
    EXPECT_EQ(gsa, 25);      // every GSA line of the log passed, and came after its records
}

TEST(QuenvarDecodeTest, SummaryCountsAndTtff) {
    const CommandOutput r = RunCommand(kDecode + " --summary " + Quote(kLogs / "tn200.log"));
    ASSERT_EQ(r.status, 0);
    // A cold start with no fix: every RMC counted, no first fix.
    EXPECT_NE(r.out.find("\"rmc\":19"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"ttffCount\":19"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"ttff\":null"), std::string::npos) << r.out;

    const CommandOutput fix = RunCommand(kDecode + " --summary " + Quote(kLogs / "bu353s4.log"));
    EXPECT_NE(fix.out.find("\"ttff\":1}"), std::string::npos) << fix.out;
    EXPECT_NE(fix.out.find("\"bytes\":" +
                           std::to_string(std::filesystem::file_size(kLogs / "bu353s4.log"))),
              std::string::npos)
        << fix.out;
}

TEST(QuenvarDecodeTest, RecordsUseTheFieldNamesAndOneCharacterStrings) {
    const CommandOutput r = RunCommand(
        "printf '%s\\r\\n' '$GPRMC,161229.487,V,,,,,,,120598,,*2C' "
        "'$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39' | " +
        kDecode);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("{\"call\":\"SatelliteUpdateRmc\",\"hour\":16,\"minute\":12,"
                         "\"second\":29.487,\"status\":\"V\",\"latitude\":0,"
                         "\"latitudeHemisphere\":\"\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"call\":\"AdvanceTtff\",\"count\":1}"), std::string::npos);
    EXPECT_NE(r.out.find("{\"call\":\"SignalUpdateGsa\",\"mode\":\"A\",\"fixMode\":3,"
                         "\"prn\":[4,5,0,9,12,0,0,24,0,0,0,0],\"pdop\":2.5,\"hdop\":1.3,"
                         "\"vdop\":2.1}"),
              std::string::npos)
        << r.out;
}

TEST(QuenvarDecodeTest, MessagesAndBadArguments) {
    const CommandOutput r = RunCommand("printf '$GPGSV,1,1,20,,,,,,,,,,,,,,,,,,,,*7B\\r\\n' | " + kDecode);
    EXPECT_NE(r.out.find("{\"call\":\"ShowMessage\",\"text\":\"[Error] : $GPGSV,1,1,20"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(RunCommand(kDecode + " --chunk 0 /dev/null").status, 2);
    EXPECT_EQ(RunCommand(kDecode + " --chunk 8192 /dev/null").status, 2);
    EXPECT_EQ(RunCommand(kDecode + " --bogus").status, 2);
    EXPECT_EQ(RunCommand(kDecode + " /nonexistent/file").status, 1);
}

}  // namespace

namespace {

const std::filesystem::path kGnssLogs = kTestData / "nmea-gnss";

TEST(QuenvarDecodeSkyTest, OneLinePerChangeOfTheSkyWhateverTheChunks) {
    for (const std::string& name : GnssLogNames()) {
        const std::string file = Quote(kGnssLogs / name);
        const CommandOutput sky = RunCommand(kDecode + " --sky " + file);
        ASSERT_EQ(sky.status, 0) << name;
        std::istringstream lines(sky.out);
        std::string line;
        std::string previous;
        int count = 0;
        while (std::getline(lines, line)) {
            ++count;
            EXPECT_TRUE(line.starts_with("{\"time\":")) << name << ": " << line;
            EXPECT_TRUE(line.ends_with("]}")) << name << ": " << line;
            // Each line differs from the one before in its satellites.
            const std::string satellites = line.substr(line.find(",\"satellites\":"));
            EXPECT_NE(satellites, previous) << name;
            previous = satellites;
            EXPECT_EQ(line.find("\"call\""), std::string::npos) << name << ": only the sky";
        }
        EXPECT_GT(count, 1) << name;
        EXPECT_EQ(RunCommand(kDecode + " --sky --chunk 7 " + file).out, sky.out) << name;
    }
}

TEST(QuenvarDecodeSkyTest, SatellitesWithTheirSystemsBandsAndUse) {
    const CommandOutput r = RunCommand(kDecode + " --sky " + Quote(kGnssLogs / "ublox-zed-f9p-nmea.log"));
    ASSERT_EQ(r.status, 0);
    // GPS 5 on L1 and L2, Galileo by its own number, GLONASS by its slot.
    EXPECT_NE(r.out.find("{\"system\":\"GPS\",\"prn\":5,\"elevation\":6,\"azimuth\":110,"
                         "\"snr\":{\"L1\":19,\"L2\":null},\"used\":false}"),
              std::string::npos)
        << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("{\"system\":\"GLONASS\",\"prn\":1,"), std::string::npos);
    EXPECT_NE(r.out.find("{\"system\":\"Galileo\",\"prn\":7,"), std::string::npos);
    EXPECT_NE(r.out.find("{\"system\":\"BeiDou\",\"prn\":8,"), std::string::npos);
    EXPECT_NE(r.out.find("\"time\":\"003956.00\""), std::string::npos);
    EXPECT_EQ(r.out.find("\"prn\":65"), std::string::npos) << "GLONASS as sent, not its slot";

    const CommandOutput none = RunCommand("printf '' | " + kDecode + " --sky");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

// A satellite on more bands than a sky line's parts are kept by is made
// again at every sky, and still a sky that shows nothing new (only the fix
// mode changed) writes no line; a change of one band's SNR writes one.
TEST(QuenvarDecodeSkyTest, ASkyThatShowsNothingNewWritesNoLineWhateverItsBands) {
    auto sentence = [](const std::string& body) {
        unsigned sum = 0;
        for (std::size_t i = 1; i < body.size(); ++i) {
            sum ^= static_cast<unsigned char>(body[i]);
        }
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        return body + tail;
    };
    // Galileo 7 on E5a, E5b, E5, E6 and E1 (signals 1, 2, 3, 4 and 7), one
    // band after the other; then GSA runs that change only the fix mode (a
    // GGA ends each run), then one SNR changed.
    std::string text;
    for (const char signal : std::string("12347")) {
        text += sentence(std::string("$GAGSV,1,1,01,07,40,083,41,") + signal);
    }
    for (const char mode : std::string("231")) {
        text += sentence(std::string("$GNGSA,A,") + mode + ",,,,,,,,,,,,,1.0,1.0,1.0,3");
        text += sentence("$GPGGA,120000.00,,,,,0,00,,,M,,M,,");
    }
    text += sentence("$GAGSV,1,1,01,07,40,083,42,3");
    const std::filesystem::path input =
        std::filesystem::temp_directory_path() /
        ("quenvar-decode-many-bands-" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream file(input, std::ios::binary);
        file << text;
    }
    const CommandOutput r = RunCommand(kDecode + " --sky " + Quote(input));
    std::filesystem::remove(input);
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines;
    std::istringstream stream(r.out);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_NE(lines[4].find("\"snr\":{\"E1\":41,\"E5a\":41,\"E5b\":41,\"E5\":41,\"E6\":41}"),
              std::string::npos)
        << lines[4];
    EXPECT_NE(lines[5].find("\"E5\":42,"), std::string::npos) << lines[5];
}

TEST(QuenvarDecodeSkyTest, RawRecordsNameTheConstellation) {
    const CommandOutput r = RunCommand(kDecode + " --raw " + Quote(kTestData / "nmea-gnss" /
                                                           "st-teseo-liv3f.log"));
    ASSERT_EQ(r.status, 0);
    // SBAS 46 of a $GPGSV is SBAS PRN 133.
    EXPECT_NE(r.out.find("{\"prn\":46,\"system\":\"SBAS\",\"svid\":133,"), std::string::npos);
    EXPECT_NE(r.out.find("{\"prn\":11,\"system\":\"GPS\",\"svid\":11,"), std::string::npos);
    EXPECT_NE(r.out.find("\"satellites\":[{\"prn\":11,\"system\":\"GPS\",\"svid\":11}"),
              std::string::npos);
    // Without --raw the records are as they were.
    const CommandOutput plain =
        RunCommand(kDecode + " " + Quote(kTestData / "nmea-gnss" / "st-teseo-liv3f.log"));
    EXPECT_EQ(plain.out.find("\"system\""), std::string::npos);
    EXPECT_NE(plain.out.find("{\"prn\":46,\"elevation\":26,"), std::string::npos);
}

}  // namespace

namespace {

// The text of a JSON string that starts at `at` (after its quote).
std::string JsonText(const std::string& json, std::size_t at) {
    std::string text;
    for (std::size_t i = at; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\') {
            text += json[i];
            continue;
        }
        const char e = json[++i];
        if (e == 'u') {
            text += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
            i += 4;
        } else {
            text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
    }
    return text;
}

// What the raw view shows of a log, and so what its log file holds: every
// line and every UBX frame's marker line, in order.
std::string RawViewText(const std::string& raw) {
    std::istringstream lines(raw);
    std::string line;
    std::string text;
    while (std::getline(lines, line)) {
        for (const std::string call : {"{\"call\":\"AppendText\",\"line\":\"",
                                       "{\"call\":\"AppendUbxFrame\",\"line\":\""}) {
            if (line.rfind(call, 0) == 0) {
                text += JsonText(line, call.size());
            }
        }
    }
    return text;
}

TEST(QuenvarDecodeTest, UbxLogsDecodeAlikeFromTheCaptureAndFromTheMonitorsLog) {
    for (const std::string& name : UbxLogNames()) {
        const std::filesystem::path log = kTestData / "ubx" / name;
        ASSERT_TRUE(std::filesystem::exists(log)) << log << " is missing";
        const CommandOutput capture = RunCommand(kDecode + " --raw " + Quote(log));
        ASSERT_EQ(capture.status, 0) << name;
        EXPECT_NE(capture.out.find("{\"call\":\"AppendUbxFrame\",\"line\":\"# ubx NAV-"),
                  std::string::npos)
            << name;
        for (const char* chunk : {"1", "7", "333"}) {
            EXPECT_EQ(RunCommand(kDecode + " --raw --chunk " + chunk + " " + Quote(log)).out,
                      capture.out)
                << name << " chunk " << chunk;
        }
        // The log the monitor writes holds each frame as its marker line: it
        // reads back to the same calls, frame by frame.
        const std::string text = RawViewText(capture.out);
        EXPECT_EQ(text.find('\xB5'), std::string::npos) << name << ": binary left in the log";
        const std::filesystem::path written =
            std::filesystem::temp_directory_path() / ("quenvar-i24-" + name + ".txt");
        std::ofstream(written, std::ios::binary) << text;
        EXPECT_EQ(RunCommand(kDecode + " --raw " + Quote(written)).out, capture.out) << name;
        // The same counts, of a file of another size.
        const std::string fromLog = RunCommand(kDecode + " --summary " + Quote(written)).out;
        const std::string fromCapture = RunCommand(kDecode + " --summary " + Quote(log)).out;
        EXPECT_EQ(fromLog.substr(fromLog.find("\"lines\"")),
                  fromCapture.substr(fromCapture.find("\"lines\"")))
            << name;
        std::filesystem::remove(written);
    }
}

}  // namespace

namespace {

TEST(QuenvarDecodeTest, FixGivesOneLinePerUbxNavigationEpoch) {
    // ZED-F9P: 29 NAV-PVT; gpsd's first TPV: -45.877528600 170.500130600,
    // altMSL 27.4430, altHAE 29.2340, 2019-04-22T21:19:20.000Z.
    const CommandOutput r =
        RunCommand(kDecode + " --fix " + Quote(kTestData / "ubx" / "ublox-zed-f9p-hp.log"));
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> fixes;
    while (std::getline(lines, line)) {
        fixes.push_back(line);
    }
    ASSERT_EQ(fixes.size(), 29u);
    for (const char* part : {"\"time\":\"21:19:20.000\"", "\"date\":\"2019-04-22\"", "\"mode\":\"3d\"",
                             "\"lat\":-45.877528600", "\"lon\":170.500130600", "\"alt\":27.443",
                             "\"alt_hae\":29.234", "\"used\":16", "\"source\":\"UBX\"",
                             "\"messages\":[\"NAV-PVT\"]"}) {
        EXPECT_NE(fixes[0].find(part), std::string::npos) << part << " in " << fixes[0];
    }
}

}  // namespace

namespace {

// Runs a shell command; its peak resident memory and that of every process
// it waited for (the largest of them), in KB, and its exit status.
struct Peak {
    long kb = -1;
    int status = -1;
};
Peak RunMeasured(const std::string& command) {
    Peak peak;
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        peak.kb = usage.ru_maxrss;
        peak.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return peak;
}

}  // namespace

// Memory stays bounded whatever the input: a stream without line feeds, one
// endless marker line, or a log of nothing but resets costs no more than a
// short log. The input comes through a pipe, so it is never a file to map.
TEST(QuenvarDecodeTest, MemoryStaysBoundedWhateverTheInput) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory hides the program's";
#endif
    const std::string kReset =
        "'# 12:00:00.500 sent Cold reset (SiRF): $PSRF104,0,0,0,96000,0,0,12,4*1A'";
    const std::string xs = "head -c 200000000 /dev/zero | tr '\\000' x";
    struct Case {
        const char* legend;
        std::string input;  // a shell pipeline writing the input
        std::string options;
        std::string tail;  // how the output ends
    };
    const Case cases[] = {
        {"200 MB of zeros", "head -c 200000000 /dev/zero", "--summary",
         "\"bytes\":200000000,"},
        // Cut as the framing cuts a line: every 4096 bytes.
        {"200 MB without a line feed", xs, "--summary", "\"lines\":48828,"},
        {"a marker line of 200 MB", "{ printf '# 12:00:00.500 sent Command: '; " + xs + "; }",
         "--summary", "\"lines\":0,"},
        {"20 MB of reset markers", "yes " + kReset + " | head -c 20000000", "--summary",
         "\"reason\":\"the log ends before a fix\"}],"},
        {"20 MB of reset markers", "yes " + kReset + " | head -c 20000000", "--ttff",
         "\"reason\":\"the log ends before a fix\"}"},
    };
    // Of this process alone: the same test of another build may run meanwhile.
    const std::string out =
        testing::TempDir() + "/quenvar-decode-memory-" + std::to_string(getpid()) + ".out";
    for (const Case& c : cases) {
        const Peak peak =
            RunMeasured(c.input + " | " + kDecode + " " + c.options + " > '" + out + "'");
        EXPECT_EQ(peak.status, 0) << c.legend;
        EXPECT_GT(peak.kb, 0) << c.legend;
        EXPECT_LT(peak.kb, 64 * 1024) << c.legend << " " << c.options;
        std::ifstream file(out);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.tail), std::string::npos)
            << c.legend << " " << c.options << ": " << text.substr(0, 300);
    }
    std::remove(out.c_str());
}
