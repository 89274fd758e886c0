// A pipeline whose sink reads no records (SetRecordsWanted(false), as
// quenvar-decode --summary runs it) decodes of each sentence only what
// decides the calls: the calls, their order, the messages, the lines with
// their checksum verdicts and the TTFF must be those of a pipeline that
// decodes everything, on every recorded log, whole and damaged.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "tests/RecordedLogs.h"
#include "tests/nmea/XorShift.h"

namespace {

// Every call as a word, each line with its checksum verdict and the fix.
class CallLog : public ISentenceSink {
public:
    explicit CallLog(const CSentencePipeline*& pipeline) : m_pipeline(pipeline) {}
    std::vector<std::string> calls;

    void SignalUpdateGsa(const GsaInfo&) override { calls.push_back("SignalUpdateGsa"); }
    void SignalUpdateGsv(const GsvInfo&) override { calls.push_back("SignalUpdateGsv"); }
    void SatelliteUpdateGsa(const GsaInfo&) override { calls.push_back("SatelliteUpdateGsa"); }
    void SatelliteUpdateGsv(const GsvInfo&) override { calls.push_back("SatelliteUpdateGsv"); }
    void SatelliteUpdateRmc(const RmcInfo&) override { calls.push_back("SatelliteUpdateRmc"); }
    void AdvanceTtff() override { calls.push_back("AdvanceTtff"); }
    void AppendText(const std::u16string& line) override {
        calls.push_back("AppendText " + std::string(line.begin(), line.end()));
    }
    void AppendLine(std::string_view line) override {
        calls.push_back(std::string(m_pipeline->LastChecksumOk() ? "ok " : "bad ") +
                        (m_pipeline->IsFixed() ? "fixed " : "") + std::string(line));
    }
    void ShowMessage(const std::u16string& text) override {
        calls.push_back("ShowMessage " + std::string(text.begin(), text.end()));
    }

private:
    const CSentencePipeline*& m_pipeline;
};

std::vector<std::string> Calls(const std::string& bytes, bool recordsWanted) {
    const CSentencePipeline* self = nullptr;
    CallLog log(self);
    CSentencePipeline pipeline(log);
    self = &pipeline;
    pipeline.SetSkyWanted(false);
    pipeline.SetRecordsWanted(recordsWanted);
    // In pieces of a few sizes, so that lines are read in place and assembled.
    const std::size_t sizes[] = {1024, 37, 4000};
    std::size_t k = 0;
    for (std::size_t at = 0; at < bytes.size(); ++k) {
        const std::size_t n = std::min(sizes[k % 3], bytes.size() - at);
        pipeline.OnBytes(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n);
        at += n;
    }
    return log.calls;
}

void ExpectSameCalls(const std::string& bytes) {
    const std::vector<std::string> all = Calls(bytes, true);
    const std::vector<std::string> only = Calls(bytes, false);
    ASSERT_EQ(only.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(only[i], all[i]) << "call " << i;
    }
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Some of the bytes changed into the characters the decoders look at.
std::string Damaged(std::string bytes, std::uint64_t seed) {
    XorShift random{seed};
    static const char kMarks[] = ",*$\r\n0123456789AF.-";
    for (std::size_t i = 0; i < bytes.size() / 40; ++i) {
        bytes[random() % bytes.size()] = kMarks[random() % (sizeof kMarks - 1)];
    }
    return bytes;
}

TEST(CallsOnlyTest, EveryRecordedLogGivesTheSameCallsWholeAndDamaged) {
    std::vector<std::filesystem::path> logs;
    for (const std::string& name : GpsLogNames()) {
        logs.push_back(kTestData / "nmea" / name);
    }
    for (const std::string& name : GnssLogNames()) {
        logs.push_back(kTestData / "nmea-gnss" / name);
    }
    std::uint64_t seed = 25;
    for (const auto& path : logs) {
        SCOPED_TRACE(path.string());
        const std::string bytes = ReadFile(path);
        ASSERT_FALSE(bytes.empty());
        ExpectSameCalls(bytes);
        ExpectSameCalls(Damaged(bytes, ++seed));
    }
}

TEST(CallsOnlyTest, TheFieldsThatDecideACallReadAsInAFullDecoding) {
    // Each line decides a call by a field the calls-only decoding reads on
    // its own: the signal of a $GPGSV (L1, another band, unnamed, none), the
    // system of a $GNGSA (by its ID, by its first number, none), the fields
    // counted (one too many refuses the line), and an RMC's status,
    // position and time for the TTFF.
    const char* const lines[] = {
        "$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,,1*",
        "$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,,8*",
        "$GPGSV,3,2,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,,*",
        "$GPGSV,3,3,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,*",
        "$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,,,*",
        "$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,,,,,,*",
        "$GPGSV,1,1,01,01,05,060,18,5*",
        "$GPGSV,1,1,01,01,05,060,18,X*",
        "$GPGSV,1,1,01,01,05,060,18,,*",
        "$GPGSV,1,1,01*",
        "$GNGSA,A,3,05,07,,,,,,,,,,,1.5,0.9,1.2,1*",
        "$GNGSA,A,3,70,71,,,,,,,,,,,1.5,0.9,1.2,2*",
        "$GNGSA,A,3,70,,,,,,,,,,,,1.5,0.9,1.2,1*",
        "$GNGSA,A,3,05,,,,,,,,,,,,1.5,0.9,1.2,2*",
        "$GNGSA,A,3,,,70,,,,,,,,,,1.5,0.9,1.2*",
        "$GNGSA,A,3,,,05,,,,,,,,,,1.5,0.9,1.2*",
        "$GNGSA,A,3,,,,,,,,,,,,,1.5,0.9,1.2*",
        "$GNGSA,A,3,00,70,,,,,,,,,,,1.5,0.9,1.2,0*",
        "$GNGSA,A,3,70,,,,,,,,,,,,1.5,0.9,1.2,,,,,*",
        "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1,,,*",
        "$GLGSA,A,3,70,,,,,,,,,,,,1.5,0.9,1.2,,,,,*",
        "$GLGSV,1,1,01,70,05,060,18,,,,,,,,,,,,,,,,,*",
        "$GPRMC,161229.487,V,,,,,,,120598,,*",
        "$GPRMC,161229.487,A,0000.0000,N,12158.3416,W,0.13,309.62,120598,,*",
        "$GNRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,*",
        "$GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,*",
        "$GPRMC,161230.00,A,3723.2475,N,12158.3416,W,,,,,,,,,,,,,,,,*",
    };
    // Each with the checksum that holds, so that it is decoded.
    std::vector<std::string> sentences;
    std::string bytes;
    for (const char* line : lines) {
        const std::string body(line, std::string_view(line).size() - 1);
        unsigned x = 0;
        for (std::size_t i = 1; i < body.size(); ++i) {
            x ^= static_cast<unsigned char>(body[i]);
        }
        char sum[8];
        std::snprintf(sum, sizeof sum, "*%02X\r\n", x);
        sentences.push_back(body + sum);
        bytes += sentences.back();
    }
    ExpectSameCalls(bytes);
    // Each line alone too: a decision of one line is not hidden by the next.
    for (const std::string& sentence : sentences) {
        SCOPED_TRACE(sentence);
        ExpectSameCalls(sentence);
    }
}

}  // namespace
