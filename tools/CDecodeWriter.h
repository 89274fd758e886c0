#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "nmea/GnssSky.h"
#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "tools/CJsonOut.h"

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
    ~CDecodeWriter() override;
    CDecodeWriter(const CDecodeWriter&) = delete;
    CDecodeWriter& operator=(const CDecodeWriter&) = delete;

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
    void UpdateUbx(const CUbxDecoder& ubx, unsigned change) override;
    void ShowMessage(const std::u16string& text) override;

    // The pipeline that calls this writer, to see when the first fix arrives.
    void SetPipeline(const CSentencePipeline* pPipeline) { m_pPipeline = pPipeline; }

    // Where every line goes with --fix.
    void SetFixStream(CFixStream* pStream) { m_pFixStream = pStream; }

    // The resets found in the input, a JSON array, for the summary.
    // The resets' JSON objects, apart by commas, waiting in `spool` (read
    // from its start): Finish copies them into the summary's list.
    void SetResetsSpool(std::FILE* spool) { m_pResetsSpool = spool; }
    // Copies what is left of `from` to `to`.
    static void CopyStream(std::FILE* from, std::FILE* to);
    // The log's first line (its text after "# "), for the summary.
    void SetLogHeader(std::string text) { m_logHeader = std::move(text); m_bHasLogHeader = true; }

    // Called when the input has ended; writes what is pending, then the
    // summary when asked for.
    void Finish(std::uint64_t bytes);
    // Writes the JSON lines still pending to the output (also done by
    // Finish and on destruction).
    void Flush();

private:
    // Whether the calls are written (not with --summary, --sky or --fix).
    bool Writes() const;
    // Counts a line handed on, whose checksum held or not; returns ok.
    bool CountLine(bool ok);

    // The text of a record's call after the call's name, and the record it
    // was made from.
    template <class Record>
    struct RecordBody {
        bool valid = false;
        Record record;
        std::string text;
    };
    // The line of a record's call: after the call's name, the text written
    // last for the same record (the Signal and Satellite calls of one
    // record, a receiver's repeated sentences), else the text made.
    template <class Record, std::size_t N, class Body>
    void WriteRecord(RecordBody<Record>& cache, const Record& record, const char (&call)[N],
                     Body body);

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
    CJsonOut m_json;  // the lines, on their way to m_out
    CJsonOut::RealCache m_rmcReals[5];  // second, latitude, longitude, speed, course
    // The sky line last written: each satellite's part, the parts apart by
    // commas in m_skyLine, and where each stands. A sky of the same
    // satellites changes its line in place, where a satellite changed.
    struct SkyPart {
        GnssSystem system = GnssSystem::kGps;
        std::uint16_t prn = 0;
        std::uint32_t begin = 0;
        std::uint32_t length = 0;
    };
    // A satellite's part of the line (valid until the next call).
    std::string_view MakeSatelliteJson(const SkySatellite& s);
    // The sky's line, of the parts kept (m_skyLine).
    void WriteSky(const GnssSky& sky);
    RecordBody<GsaInfo> m_gsaBody;
    RecordBody<GsvInfo> m_gsvBody;
    std::string m_skyLine;
    std::vector<SkyPart> m_skyParts;
    std::string m_nextSkyLine;  // room for the line of a sky of other satellites
    std::vector<SkyPart> m_nextSkyParts;
    // The parts are of the NMEA tracker's sky as it was at m_nSkyEdition: a
    // satellite it has not changed since keeps its part.
    bool m_bSkyTracked = false;
    std::uint64_t m_nSkyEdition = 0;
    // A satellite's part made again, before it is compared: in the block
    // (a few bands of short plain names, as every receiver sends), else in
    // the string.
    static constexpr std::size_t kPartBands = 8;
    static constexpr std::size_t kPartName = 16;
    char m_skyPartBlock[128 + kPartBands * (kPartName + 16)];
    std::string m_skyPartText;
    std::FILE* m_pResetsSpool = nullptr;
    std::string m_logHeader;
    bool m_bHasLogHeader = false;
};
