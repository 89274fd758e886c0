#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "nmea/CSentencePipeline.h"
#include "serial/CByteRing.h"
#include "ubx/CUbxDecoder.h"

// Feeds a recorded log through the receive ring and the sentence pipeline as
// the reader thread would, after the '#' comment lines at its top (the
// recorder's, not the receiver's; comments gets their number), and calls
// onChange(decoder, change) for every UBX frame that changed something.
class CUbxLogFeed : public ISentenceSink {
public:
    using OnChange = std::function<void(const CUbxDecoder&, unsigned)>;

    static CUbxDecoder::Counts Feed(const std::filesystem::path& path, int& comments,
                                    OnChange onChange, std::uint64_t* badFrames = nullptr) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::size_t pos = 0;
        comments = 0;
        while (pos < bytes.size() && bytes[pos] == '#') {
            const std::size_t end = bytes.find('\n', pos);
            pos = end == std::string::npos ? bytes.size() : end + 1;
            ++comments;
        }
        CUbxLogFeed sink(std::move(onChange));
        CSentencePipeline pipeline(sink);
        pipeline.SetSkyClock([] { return std::int64_t{0}; });  // a log is one moment
        CByteRing ring;
        for (; pos < bytes.size(); pos += 1024) {
            const std::size_t n = std::min<std::size_t>(1024, bytes.size() - pos);
            ring.Put(reinterpret_cast<const std::uint8_t*>(bytes.data() + pos), static_cast<int>(n));
            pipeline.OnGpsData(ring);
        }
        if (badFrames != nullptr) {
            *badFrames = pipeline.UbxBadFrames();
        }
        return pipeline.Ubx().Totals();
    }

    void ShowMessage(const std::u16string&) override {}
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo&) override {}
    void AdvanceTtff() override {}
    void AppendText(const std::u16string&) override {}
    void AppendUbxFrame(std::span<const std::uint8_t>, bool) override {}
    void UpdateUbx(const CUbxDecoder& ubx, unsigned change) override { m_onChange(ubx, change); }

private:
    explicit CUbxLogFeed(OnChange onChange) : m_onChange(std::move(onChange)) {}
    OnChange m_onChange;
};
