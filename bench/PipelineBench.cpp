// The receive path from bytes to records: raw receiver bytes stored in the
// ring in chunks, as the reader thread stores them, taken by OnGpsData, framed,
// checked, decoded and handed to a sink that only counts. Reports bytes/s and
// lines (sentences) and records per second; with the sky of all
// constellations (the program's pages take it) unless the name says NoSky,
// and the skies handed on per second where the sink counts them.
//
//   PipelineBench --benchmark_filter=Corpus

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "serial/CByteRing.h"

namespace {

namespace fs = std::filesystem;

class CCountingSink : public ISentenceSink {
public:
    std::int64_t lines = 0;
    std::int64_t records = 0;

    void ShowMessage(const std::u16string&) override {}
    void SignalUpdateGsa(const GsaInfo& gsa) override { benchmark::DoNotOptimize(gsa.hdop); }
    void SignalUpdateGsv(const GsvInfo& gsv) override { benchmark::DoNotOptimize(gsv.sat[0].snr); }
    void SatelliteUpdateGsa(const GsaInfo&) override { ++records; }
    void SatelliteUpdateGsv(const GsvInfo&) override { ++records; }
    void SatelliteUpdateRmc(const RmcInfo& rmc) override {
        benchmark::DoNotOptimize(rmc.latitude);
        ++records;
    }
    void AdvanceTtff() override {}
    void AppendText(const std::u16string& line) override {
        benchmark::DoNotOptimize(line.data());
        ++lines;
    }
    // The framed lines, as the headless tools take them: bytes, not widened.
    void AppendLine(std::string_view line) override {
        benchmark::DoNotOptimize(line.data());
        ++lines;
    }
};

// Counts the skies as well.
class CSkyCountingSink : public CCountingSink {
public:
    std::int64_t skies = 0;
    void UpdateSky(const GnssSky& sky) override {
        benchmark::DoNotOptimize(sky.satellites.data());
        ++skies;
    }
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every log of a testdata folder, in name order, as one stream.
std::string LogsOf(const char* folder) {
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(fs::path(QUENVAR_TESTDATA) / folder)) {
        if (e.path().extension() == ".log") {
            logs.push_back(e.path());
        }
    }
    std::sort(logs.begin(), logs.end());
    std::string all;
    for (const fs::path& log : logs) {
        all += ReadFile(log);
    }
    return all;
}

// Every recorded log of GPS-only receivers, one after the other.
const std::string& RecordedLogs() {
    static const std::string bytes = LogsOf("nmea");
    return bytes;
}

// The multi-constellation logs, one after the other.
const std::string& GnssLogs() {
    static const std::string bytes = LogsOf("nmea-gnss");
    return bytes;
}

const std::string& Corpus() {
    static const std::string bytes =
        ReadFile(fs::path(QUENVAR_TESTDATA) / "corpus" / "gpsd-nmea-lines.txt");
    return bytes;
}

void RunPipeline(benchmark::State& state, const std::string& bytes, bool sky = true) {
    if (bytes.empty()) {
        state.SkipWithError("test data not found");
        return;
    }
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    CSkyCountingSink sink;
    CSentencePipeline pipeline(sink);
    pipeline.SetSkyWanted(sky);
    CByteRing ring;
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
            const std::size_t n = std::min(chunk, bytes.size() - pos);
            ring.Put(data + pos, static_cast<int>(n));
            pipeline.OnGpsData(ring);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(sink.lines), benchmark::Counter::kIsRate);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(sink.records), benchmark::Counter::kIsRate);
    if (sky) {
        state.counters["skies/s"] =
            benchmark::Counter(static_cast<double>(sink.skies), benchmark::Counter::kIsRate);
    }
}

void BM_PipelineRecordedLogs(benchmark::State& state) {
    RunPipeline(state, RecordedLogs());
}
void BM_PipelineCorpus(benchmark::State& state) {
    RunPipeline(state, Corpus());
}
void BM_PipelineCorpusNoSky(benchmark::State& state) {
    RunPipeline(state, Corpus(), false);
}
void BM_PipelineGnssLogs(benchmark::State& state) {
    RunPipeline(state, GnssLogs());
}
void BM_PipelineGnssLogsNoSky(benchmark::State& state) {
    RunPipeline(state, GnssLogs(), false);
}

// 1024 is what the reader thread stores at most at a time; 64 is a slow trickle.
BENCHMARK(BM_PipelineRecordedLogs)->Arg(1024)->Arg(64);
BENCHMARK(BM_PipelineCorpus)->Arg(1024)->Arg(64);
BENCHMARK(BM_PipelineCorpusNoSky)->Arg(1024);
BENCHMARK(BM_PipelineGnssLogs)->Arg(1024)->Arg(64);
BENCHMARK(BM_PipelineGnssLogsNoSky)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
