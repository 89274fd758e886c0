#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "nmea/ISentenceSink.h"

class CFixStream;
class CSentencePipeline;

// The headless face of the pipeline: writes each call that reaches the sink
// as one JSON object per line, or with summary only counts them.
class CDecodeWriter : public ISentenceSink {
public:
    struct Options {
        bool raw = false;      // also each line as received, with its checksum result, and
                               // the constellation beside each satellite number
        bool summary = false;  // only the counts, at the end
        bool sky = false;      // only the sky of all constellations, each time it changes
        bool fix = false;      // only the fixes (the lines go to the fix stream set)
    };

    CDecodeWriter(std::FILE* out, Options options);

    void SignalUpdateGsa(const GsaInfo& gsa) override;
    void SignalUpdateGsv(const GsvInfo& gsv) override;
    void SatelliteUpdateGsa(const GsaInfo& gsa) override;
    void SatelliteUpdateGsv(const GsvInfo& gsv) override;
    void SatelliteUpdateRmc(const RmcInfo& rmc) override;
    void AdvanceTtff() override;
    void UpdateSky(const GnssSky& sky) override;
    void AppendText(const std::u16string& line) override;
    void AppendLine(std::string_view line) override;
    void AppendUbxFrame(std::span<const std::uint8_t> frame, bool checksumOk) override;
    void ShowMessage(const std::u16string& text) override;

    // The pipeline that calls this writer, to see when the first fix arrives.
    void SetPipeline(const CSentencePipeline* pPipeline) { m_pPipeline = pPipeline; }

    // Where every line goes with --fix.
    void SetFixStream(CFixStream* pStream) { m_pFixStream = pStream; }

    // The resets found in the input, a JSON array, for the summary.
    void SetResetsJson(std::string json) { m_resetsJson = std::move(json); }

    // Called when the input has ended; writes the summary when asked for.
    void Finish(std::uint64_t bytes);

private:
    void Write(const std::string& json);
    // Counts a line handed on, whose checksum held or not; returns ok.
    bool CountLine(bool ok);

    std::FILE* m_out;
    Options m_options;
    int m_nTtffCount = 0;
    int m_nTtffAtFix = -1;
    std::uint64_t m_lines = 0;
    std::uint64_t m_checksumFailures = 0;
    std::uint64_t m_gsa = 0;
    std::uint64_t m_gsv = 0;
    std::uint64_t m_rmc = 0;
    std::uint64_t m_messages = 0;
    std::uint64_t m_ubxFrames = 0;  // every frame, good or not
    const CSentencePipeline* m_pPipeline = nullptr;
    CFixStream* m_pFixStream = nullptr;
    std::string m_lastSky = ",\"satellites\":[]}\n";  // of the sky line last written
    std::string m_resetsJson = "[]";
};
