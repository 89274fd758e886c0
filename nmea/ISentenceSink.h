#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "nmea/ByteText.h"
#include "nmea/GnssSky.h"
#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "nmea/IMessageSink.h"
#include "nmea/RmcInfo.h"
#include "ubx/CUbxFramer.h"

class CUbxDecoder;

// The consumers of the sentence pipeline, called in this order for a line:
// the Signal page, then the Satellite page, then the TTFF count, and last the
// raw data page, which receives every line exactly once. The main dialog
// implements it by forwarding to its pages; tools and tests record the calls.
// ShowMessage (from IMessageSink) carries the decoder's "[Error] : " message.
class ISentenceSink : public IMessageSink {
public:
    virtual void SignalUpdateGsa(const GsaInfo& gsa) = 0;
    virtual void SignalUpdateGsv(const GsvInfo& gsv) = 0;
    virtual void SatelliteUpdateGsa(const GsaInfo& gsa) = 0;
    virtual void SatelliteUpdateGsv(const GsvInfo& gsv) = 0;
    virtual void SatelliteUpdateRmc(const RmcInfo& rmc) = 0;
    virtual void AdvanceTtff() = 0;
    // The sky of all constellations changed; called after the calls above and
    // before AppendText. Sinks that show only the GPS records ignore it.
    virtual void UpdateSky(const GnssSky& /*sky*/) {}
    virtual void AppendText(const std::u16string& line) = 0;
    // A line the framing completed, as its bytes, in place of AppendText: a
    // sink that takes the bytes as they are saves their widening; by default
    // the line goes on to AppendText widened.
    virtual void AppendLine(std::string_view line) { AppendText(WidenBytes(line)); }
    // A UBX frame the framing completed, every byte of it, in place of a
    // line: by default its marker line ("# ubx NAV-PVT B5 62 01 07 ...") goes
    // on to AppendLine. A frame whose checksum fails, or that was cut short as
    // too long, comes here too, with checksumOk false.
    virtual void AppendUbxFrame(std::span<const std::uint8_t> frame, bool checksumOk) {
        AppendLine(UbxMarkerLine(frame, checksumOk));
    }
    // A UBX frame with a good checksum was decoded; change holds the
    // CUbxDecoder::Change bits it set (an epoch's fix, NAV-STATUS, MON-VER,
    // an acknowledgement). Called after UpdateSky and before AppendUbxFrame.
    virtual void UpdateUbx(const CUbxDecoder& /*ubx*/, unsigned /*change*/) {}
};
