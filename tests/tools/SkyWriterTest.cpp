// The sky writer keeps each satellite's part of the line and makes again only
// the parts of the satellites the tracker says changed: what it writes must
// be, line for line, the sky made from scratch at every change, without the
// lines that show nothing new.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "json/JsonText.h"
#include "nmea/CSentencePipeline.h"
#include "nmea/GnssNumbering.h"
#include "serial/CByteRing.h"
#include "tests/RecordedLogs.h"
#include "tests/nmea/XorShift.h"
#include "tools/CDecodeWriter.h"

namespace {

// A sky line as --sky shows it, made from the whole sky.
std::string Satellites(const GnssSky& sky) {
    auto numberOrNull = [](std::string& out, int value) {
        if (value < 0) {
            out += "null";
        } else {
            AppendJsonNumber(out, value);
        }
    };
    std::string out = ",\"satellites\":[";
    for (std::size_t i = 0; i < sky.satellites.size(); ++i) {
        const SkySatellite& s = sky.satellites[i];
        out += i ? ",{\"system\":" : "{\"system\":";
        AppendJsonString(out, GnssSystemName(s.system));
        out += ",\"prn\":";
        AppendJsonNumber(out, static_cast<unsigned>(s.prn));
        out += ",\"elevation\":";
        numberOrNull(out, s.elevation);
        out += ",\"azimuth\":";
        numberOrNull(out, s.azimuth);
        out += ",\"snr\":{";
        for (std::size_t b = 0; b < s.snr.size(); ++b) {
            if (b) {
                out += ',';
            }
            AppendJsonString(out, s.snr[b].band);
            out += ':';
            numberOrNull(out, s.snr[b].snr);
        }
        out += s.used ? "},\"used\":true}" : "},\"used\":false}";
    }
    return out + "]}\n";
}

// Hands every call to the writer, and beside it writes each sky from scratch.
class CTeeSink : public ISentenceSink {
public:
    explicit CTeeSink(CDecodeWriter& writer) : m_writer(writer) {}

    std::string expected;

    void SignalUpdateGsa(const GsaInfo& gsa) override { m_writer.SignalUpdateGsa(gsa); }
    void SignalUpdateGsv(const GsvInfo& gsv) override { m_writer.SignalUpdateGsv(gsv); }
    void SatelliteUpdateGsa(const GsaInfo& gsa) override { m_writer.SatelliteUpdateGsa(gsa); }
    void SatelliteUpdateGsv(const GsvInfo& gsv) override { m_writer.SatelliteUpdateGsv(gsv); }
    void SatelliteUpdateRmc(const RmcInfo& rmc) override { m_writer.SatelliteUpdateRmc(rmc); }
    void AdvanceTtff() override { m_writer.AdvanceTtff(); }
    void AppendText(const std::u16string& line) override { m_writer.AppendText(line); }
    void AppendLine(std::string_view line) override { m_writer.AppendLine(line); }
    void AppendUbxFrame(std::span<const std::uint8_t> frame, bool ok) override {
        m_writer.AppendUbxFrame(frame, ok);
    }
    void ShowMessage(const std::u16string& text) override { m_writer.ShowMessage(text); }
    void UpdateSky(const GnssSky& sky) override {
        const std::string satellites = Satellites(sky);
        if (satellites != m_last) {
            expected += "{\"time\":";
            if (sky.time.empty()) {
                expected += "null";
            } else {
                AppendJsonString(expected, sky.time);
            }
            expected += satellites;
            m_last = satellites;
        }
        m_writer.UpdateSky(sky);  // the same sky, so the writer sees whose it is
    }

private:
    CDecodeWriter& m_writer;
    std::string m_last = ",\"satellites\":[]}\n";  // an empty sky writes nothing
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every recorded log one after the other (GPS, GNSS, UBX), as one receiver
// that changes its ways: several talkers, bands, the UBX sky taking over and
// giving back, satellites timing out.
std::string AllLogs() {
    std::string all;
    for (const auto& [folder, names] :
         {std::pair{"nmea", GpsLogNames()}, std::pair{"nmea-gnss", GnssLogNames()},
          std::pair{"ubx", UbxLogNames()}}) {
        for (const std::string& name : names) {
            all += ReadFile(kTestData / folder / name);
        }
    }
    return all;
}

// The stream damaged as a bad line damages it: bytes changed, lost, doubled.
std::string Damaged(std::string text, std::uint64_t seed) {
    XorShift random{seed};
    for (std::size_t n = text.size() / 150; n > 0; --n) {
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
            case 0:
                text[at] = ",*$\n0123456789"[random() % 14];
                break;
            case 1:
                text.erase(at, 1 + random() % 40);
                break;
            default:
                text.insert(at, text.substr(at, random() % 80));
                break;
        }
    }
    return text;
}

struct SkyRun {
    std::string written;
    std::string expected;
};

// The stream through the ring and the pipeline in chunks, as quenvar-decode
// feeds it, on a clock that runs 50 ms per chunk; the sky is emptied at
// every clearEvery-th chunk, as a reset empties it.
SkyRun RunSky(const std::string& stream, std::size_t chunk, std::size_t clearEvery) {
    std::FILE* const out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    SkyRun run;
    {
        CDecodeWriter::Options options;
        options.sky = true;
        CDecodeWriter writer(out, options);
        CTeeSink tee(writer);
        CSentencePipeline pipeline(tee);
        writer.SetPipeline(&pipeline);
        std::int64_t now = 0;
        pipeline.SetSkyClock([&now] { return now; });
        CByteRing ring;
        for (std::size_t at = 0, n = 1; at < stream.size(); at += chunk, ++n) {
            const std::size_t take = std::min(chunk, stream.size() - at);
            ring.Put(reinterpret_cast<const std::uint8_t*>(stream.data() + at),
                     static_cast<int>(take));
            pipeline.OnGpsData(ring);
            now += 50;
            if (n % clearEvery == 0) {
                pipeline.ClearSky();
            }
        }
        writer.Finish(stream.size());
        run.expected = tee.expected;
    }
    std::rewind(out);
    char block[1 << 16];
    for (std::size_t n = 0; (n = std::fread(block, 1, sizeof block, out)) > 0;) {
        run.written.append(block, n);
    }
    std::fclose(out);
    return run;
}

// The first line where the two differ, for the failure's message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    return "written:  " + a.substr(line, a.find('\n', at) - line) +
           "\nexpected: " + b.substr(line, b.find('\n', at) - line);
}

TEST(SkyWriterTest, EachLineIsTheSkyMadeFromScratch) {
    const std::string logs = AllLogs();
    ASSERT_GT(logs.size(), 500000u);
    struct Case {
        const char* legend;
        std::string stream;
        std::size_t chunk;
        std::size_t clearEvery;
    };
    const Case cases[] = {
        {"every log", logs, 1024, SIZE_MAX},
        {"every log, cleared now and then", logs, 700, 3000},
        {"every log damaged", Damaged(logs, 11), 1024, SIZE_MAX},
        {"every log damaged otherwise, small chunks", Damaged(logs, 29), 61, 40000},
    };
    for (const Case& c : cases) {
        const SkyRun run = RunSky(c.stream, c.chunk, c.clearEvery);
        EXPECT_GT(run.expected.size(), 100000u) << c.legend;
        EXPECT_TRUE(run.written == run.expected)
            << c.legend << ": " << FirstDifference(run.written, run.expected);
    }
}

// A sentence of body with its checksum and line ending.
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body) {
        sum ^= static_cast<unsigned char>(c);
    }
    const char hex[] = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 15] + "\r\n";
}

TEST(SkyWriterTest, NumbersOfEveryWidthGrowAndShrinkInPlace) {
    // The same satellites with each number at one to five digits, or left
    // empty, in turn: each part of the line is made again at another length
    // where it stands, and the parts after it move.
    std::string stream;
    const char* const values[] = {"0", "9", "10", "99", "100", "999", "1000", "65535",
                                  "99999", "", "7", "359", "42"};
    for (const char* v : values) {
        const std::string x(v);
        stream += Sentence("GPGSV,1,1,04,01," + x + "," + x + "," + x + ",05,45," + x + ",30,33,10,200," +
                           x + ",12," + x + ",90,40");
        stream += Sentence("GLGSV,1,1,02,65," + x + ",10," + x + ",80,20," + x + ",35");
    }
    const SkyRun run = RunSky(stream, 97, SIZE_MAX);
    EXPECT_TRUE(run.written == run.expected) << FirstDifference(run.written, run.expected);
    // Every width reached the writer.
    for (const char* shown : {"\"elevation\":0,", "\"elevation\":9,", "\"azimuth\":99,",
                              "\"azimuth\":100,", "\"L1\":999}", "\"elevation\":1000,",
                              "\"azimuth\":65535,", "\"L1\":99999}", "\"elevation\":null,",
                              "\"prn\":120,"}) {
        EXPECT_NE(run.written.find(shown), std::string::npos) << shown;
    }
}

}  // namespace
