#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "nmea/ByteText.h"
#include "nmea/CRepeatedLine.h"
#include "nmea/CSkyTracker.h"
#include "nmea/GnssGsaInfo.h"
#include "nmea/GnssGsvInfo.h"
#include "nmea/GnssNumbering.h"
#include "nmea/GnssRmcInfo.h"
#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "nmea/ISentenceSink.h"
#include "nmea/RmcInfo.h"
#include "ubx/CUbxDecoder.h"
#include "ubx/CUbxFramer.h"

// The user-interface end of the receive path: takes the bytes waiting in the
// receive ring, joins them into lines ("$" restarts a line, the line feed ends
// it), checks each line's checksum, decodes $GPGSA, $GPGSV (messages 1 to 3)
// and $GPRMC into the current records, hands them to the sink, counts the
// TTFF, and last hands every line to the sink: as its bytes to AppendLine
// (the framing keeps a line as the bytes received), or to AppendText for a
// line given as text to HandleSentence.
//
// The RMC, GSA and GSV sentences of the other talkers (GN, GL, GA, GB, BD,
// GQ, QZ, GI) are decoded too, and Quectel's $PQGSV and $PQGSA. They feed the sky of all constellations, which
// goes to UpdateSky whenever it changes. Of the GPS records they give only
// what a GPS-only page can show:
// - an RMC of any talker is the current RmcInfo (SatelliteUpdateRmc) and
//   counts for the TTFF, but a second RMC of another talker with the same
//   time (a $GPRMC and a $GNRMC of one epoch) counts that epoch once;
// - a $GNGSA of the GPS system (system ID 1, or without one and with a GPS
//   number first or no number at all) is handed on as a $GPGSA is;
// - only $GPGSV messages of the L1 C/A signal (no signal ID, 0 or 1) reach
//   the GSV calls (an empty last field names no signal); the GSV of other
//   talkers and signals reach only the sky.
//
// UBX frames (u-blox's binary protocol) may come between the lines, in any
// order with them: a B5 62 outside an NMEA line starts a frame, which is
// taken whole by its length (a "$" or line feed inside it means nothing; a
// B5 62 inside an NMEA line is part of the line). A frame with a good
// checksum is decoded (CUbxDecoder) and every frame goes to AppendUbxFrame.
// What UBX gives reaches the pages as from NMEA:
// - while UBX satellite messages come (the last within the sky's expiry
//   time), the sky handed to UpdateSky is theirs;
// - a navigation epoch (NAV-PVT, else NAV-SOL) becomes the current RmcInfo
//   and, its DOPs and fix mode, the GsaInfo of the Satellite page; for a
//   receiver that sends no RMC it counts for the TTFF as an RMC does (once
//   per epoch, up to the first with a valid fix).
class CSentencePipeline {
public:
    // A line that reaches this many characters without a line feed is handed
    // on as it stands (shown raw, decodes nothing) and a new one is started,
    // so a stream without line feeds cannot grow memory without end.
    static constexpr std::size_t kMaxLineLength = 4096;

    // What is done with a line, by the sentence type found in it.
    enum class Action { None, Gsa, Gsv, Rmc };

    // The action with the talker of the sentence; quectel for Quectel's
    // $PQGSV and $PQGSA, whose system ID field names the talker they stand
    // for (they feed the sky only).
    struct Kind {
        Action action = Action::None;
        GnssTalker talker = GnssTalker::kGps;
        bool quectel = false;
    };

    explicit CSentencePipeline(ISentenceSink& sink);

    // Takes the GetCount() bytes stored at entry, in order; bytes that arrive
    // meanwhile wait for the next notification. A line that stands whole in
    // the ring is read where it stands and taken from the ring once handed
    // on; a message box shown for it may let OnGpsData run again on the bytes
    // that follow, in order: that nested call first takes the line out of
    // the ring into a copy, which the hand-on goes on reading. A line that
    // straddles the ring's end or a notification is assembled in a copy.
    template <class Ring>
    void OnGpsData(Ring& ring) {
        TakeHeldLine(ring);
        KeepOuterLine();
        ++m_nCalls;
        int remaining = ring.GetCount();
        while (remaining > 0) {
            const std::uint8_t* data = nullptr;
            int n = ring.Peek(data, remaining);
            if (n == 0) {
                break;  // taken meanwhile by a nested call
            }
            // The lines of this piece of the ring; a nested call meanwhile
            // moves the ring on, and the piece is looked up again.
            const unsigned calls = m_nCalls;
            while (n > 0) {
                bool ok = false;
                int used = StartsWholeLine(data) ? FrameWhole(data, n, ok) : 0;
                if (used > 0) {
                    m_heldLine = std::string_view(reinterpret_cast<const char*>(data),
                                                  static_cast<std::size_t>(used));
                    m_nHeld = used;
                    HandOnWhole(m_heldLine, ok);
                    if (m_nHeld > 0) {  // else a nested call took it
                        ring.Consume(used);
                        m_nHeld = 0;
                    }
                } else {
                    bool ended = false;
                    used = Frame(data, n, ended);
                    ring.Consume(used);
                    if (ended) {
                        EndLine();
                    }
                }
                remaining -= used;
                data += used;
                n -= used;
                if (m_nCalls != calls) {  // only a line handed on runs a nested call
                    break;
                }
            }
        }
    }

    // Frames n bytes as OnGpsData frames what it takes from the ring, with
    // no ring: a line that stands whole in them is read where it stands,
    // so they must stay as they are until the call returns.
    void OnBytes(const std::uint8_t* data, std::size_t n) {
        KeepOuterLine();
        ++m_nCalls;
        while (n > 0) {
            const int piece = static_cast<int>(std::min<std::size_t>(n, 1u << 30));
            bool ok = false;
            int used = StartsWholeLine(data) ? FrameWhole(data, piece, ok) : 0;
            if (used > 0) {
                HandOnWhole(std::string_view(reinterpret_cast<const char*>(data),
                                             static_cast<std::size_t>(used)),
                            ok);
            } else {
                bool ended = false;
                used = Frame(data, piece, ended);
                if (ended) {
                    EndLine();
                }
            }
            data += used;
            n -= static_cast<std::size_t>(used);
        }
    }

    // The UBX decoder: what the frames said (fix, status, version, counts).
    const CUbxDecoder& Ubx() const { return m_ubx; }
    // Frames whose checksum failed, and frames cut short as too long.
    std::uint64_t UbxBadFrames() const { return m_nUbxBadFrames; }
    // Whether the line or frame last handed on was a UBX frame.
    bool LastWasUbx() const { return m_bLastUbx; }

    // One received byte, as OnGpsData frames it.
    void OnByte(std::uint8_t b) {
        KeepOuterLine();
        for (int used = 0; used == 0;) {  // a full line is handed on before the byte is taken
            bool ended = false;
            used = Frame(&b, 1, ended);
            if (ended) {
                EndLine();
            }
        }
    }

    // Checks one complete line, decodes it by its type and hands it on; the
    // first text of the type table found anywhere in the line decides.
    void HandleSentence(std::u16string line);
    // True when the two hexadecimal digits after the first "*", right before
    // the line ending, are the exclusive or of the characters after the first.
    static bool VerifyChecksum(const std::u16string& line);

    // The line (or UBX frame) being assembled is emptied at start-up and when
    // a device that went away comes back (a new byte stream); besides the
    // framing itself nothing else does: opening or closing the port leaves
    // it alone.
    void ClearLine() {
        m_nLineLength = 0;
        StartSums();
        m_ubxFramer.Reset();
    }
    std::u16string Line() const {
        return WidenBytes(std::string_view(m_pLine, m_nLineLength));
    }

    // Whether the checksum of the line last handed to the sink held.
    bool LastChecksumOk() const { return m_bLastChecksumOk; }

    bool IsFixed() const { return m_bFixed; }
    void ClearFixed() {
        m_bFixed = false;
        m_bTtffCounted = false;
    }

    // The sky of all constellations, as last handed to UpdateSky.
    const GnssSky& Sky() const { return UbxSkyInCharge() ? m_ubx.Sky() : m_sky.Sky(); }
    // Empties the sky (the next line hands the empty sky on); for a reset.
    void ClearSky() {
        m_sky.Clear();
        m_ubx.ClearSky();
    }
    // The tracker of the NMEA sky (which satellites changed).
    const CSkyTracker& SkyTracker() const { return m_sky; }
    // The clock that times satellites out of the sky (for tests and tools).
    void SetSkyClock(CSkyTracker::Clock clock) { m_sky.SetClock(std::move(clock)); }
    // Whether the sink takes the sky (it does unless told otherwise). Without,
    // no sky is built and UpdateSky is never called: a tool that shows only
    // the GPS records saves the work.
    void SetSkyWanted(bool wanted) {
        m_bSkyWanted = wanted;
        m_ubx.SetSkyWanted(wanted);
    }

    // Whether the sink reads the records the calls hand it (it does unless
    // told otherwise). Without, and without the sky, every call still comes
    // as it would, but the GSA, GSV and RMC records are not decoded beyond
    // what the pipeline needs itself (the lines refused, a GSV's signal, a
    // $GNGSA's system, an RMC's time, status and position for the TTFF): a
    // tool that only counts the calls saves the work. The records and
    // GnssGsa, GnssGsv and GnssRmc are then not to be read.
    void SetRecordsWanted(bool wanted) { m_bRecordsWanted = wanted; }

    // The GSA and GSV sentence last decoded, of any talker, as the sky saw it.
    const GnssGsaInfo& GnssGsa() const { return m_gnssGsa; }
    const GnssGsvInfo& GnssGsv() const { return m_gnssGsv; }
    // The RMC sentence last decoded, of any talker: its time and navigational status.
    const GnssRmcInfo& GnssRmc() const { return m_gnssRmc; }
    // The talker of the line last handed to the sink (GP for a line of no known talker).
    GnssTalker LastTalker() const { return m_lastTalker; }

    const GsaInfo& Gsa() const { return m_gsaInfo; }
    const GsvInfo& Gsv(int slot) const { return m_gsvInfo[slot - 1]; }  // slot 1..3
    const RmcInfo& Rmc() const { return m_rmcInfo; }

private:
    // Passes the decoders' messages on, but never opens a second box while one
    // is open (the box runs an event loop, so a stream of bad sentences could
    // otherwise nest boxes without bound).
    class CMessageGuard : public IMessageSink {
    public:
        explicit CMessageGuard(IMessageSink& target) : m_target(target) {}
        void ShowMessage(const std::u16string& text) override;

    private:
        IMessageSink& m_target;
        bool m_bOpen = false;
    };

    // Frames bytes into the line: a byte of value 0 is dropped, "$" starts a
    // new line, each other byte is kept as it is. Stops after
    // a line feed, or when the line has reached its length limit, and says so
    // through ended; a line found full is ended before a byte is taken.
    // Returns the number of bytes used.
    int Frame(const std::uint8_t* data, int n, bool& ended);
    // Whether a line may start at data and be taken whole by FrameWhole:
    // nothing is being assembled, not in a nested call (whose lines are
    // copies, see KeepOuterLine) and no UBX frame under way.
    bool StartsWholeLine(const std::uint8_t* data) const {
        return m_nDepth == 0 && m_nLineLength == 0 && data[0] == '$' &&
               !m_ubxFramer.Collecting();
    }
    // Frames, as Frame would, a line that starts with "$" at data[0] and
    // ends with its line feed within the n bytes, with no other "$" and no
    // NUL in it, where it stands (nothing is copied); ok tells whether its
    // checksum holds. Returns the line's length, or 0 (nothing done) for
    // any other line, which Frame takes.
    int FrameWhole(const std::uint8_t* data, int n, bool& ok);
    // Hands on a line FrameWhole found, read where it stands (line may be
    // moved by a nested call meanwhile: it is read through the reference).
    void HandOnWhole(const std::string_view& line, bool ok);
    // A call nested in the hand-on of a line read in the ring takes that
    // line from the ring first, into a copy the hand-on reads on.
    template <class Ring>
    void TakeHeldLine(Ring& ring) {
        if (m_nHeld == 0) {
            return;
        }
        std::memcpy(m_heldCopy, m_heldLine.data(), m_heldLine.size());
        m_heldLine = std::string_view(m_heldCopy, m_heldLine.size());
        // Peeked first, as a ring that looks at the bytes it gives up needs.
        const std::uint8_t* data = nullptr;
        ring.Peek(data, m_nHeld);
        ring.Consume(m_nHeld);
        m_nHeld = 0;
    }
    void EndLine();
    // Hands on the line framed, whose checksum held or not.
    void EndFramedLine(bool ok);
    // Hands on the UBX frame the framing completed.
    void EndFrame();
    // Gives the B5 that started no frame back to the line being assembled.
    void AppendToLine(std::uint8_t b);
    void OnUbxEpoch(const UbxFix& fix);
    // The GPS records of the Signal and Satellite pages from the UBX sky.
    void UbxGpsRecords();
    // RMC sentences come (one within the last two navigation epochs): the
    // NMEA records and the count are theirs.
    bool NmeaActive() const { return m_bRmcSeen && m_nUbxEpochsSinceRmc < 2; }
    bool UbxSkyInCharge() const { return m_bUbxSky; }
    // A call nested in the hand-on of a line (from a message box it shows)
    // continues the line in the second buffer: the line handed on is read in
    // place and must stay as it is until its hand-on returns.
    void KeepOuterLine() {
        if (m_nDepth > 0 && m_pLine == m_strLine) {
            std::memcpy(m_nestedLine, m_strLine, m_nLineLength);
            m_pLine = m_nestedLine;
        }
    }
    // What the framing notes of the line as it copies it, so that its
    // checksum needs no pass of its own: the exclusive or of the characters
    // before the first "*" (sixteen lanes and a rest), where that "*" stands,
    // and whether a carriage return or a line feed stands anywhere in it.
    void StartSums();
    // VerifyChecksum of the line assembled, from those notes.
    bool FramedChecksumOk() const;

    // Checks, decodes and hands on one line whose type is already known; the
    // line is the framing's bytes (std::string_view) or a line given as text.
    template <class Text>
    void Dispatch(const Text& line, Kind kind, bool ok);
    template <class Text>
    void DispatchGsa(const Text& line, GnssTalker talker);
    template <class Text>
    void DispatchGsv(const Text& line, GnssTalker talker);
    // A GSV line that goes to the sky only, decoded into m_gnssGsv; k is its
    // message number as GetGsvMessageNumber reads it.
    template <class Text>
    bool DecodeSkyGsv(const Text& line, GnssTalker talker, int k, IMessageSink* messages);
    template <class Text>
    void DispatchQuectel(const Text& line, Action action);
    template <class Text>
    void DispatchRmc(const Text& line, GnssTalker talker);
    void AdvanceTtffStep(GnssTalker talker);
    // Decodes a GSA or GSV line into info and gnss with decode, or takes the
    // records of the same line last decoded (a framed line only); whether the
    // line was accepted.
    template <class Text, class Records, class Info, class Gnss, class Decode>
    bool DecodeRepeated(const Text& line, CRepeatedLine<Records>& last, Info& info, Gnss& gnss,
                        Decode decode);

    // The GSA and GSV lines last decoded, with their records: a line that
    // comes again is not decoded again (framed lines only).
    struct GsaRecords {
        GsaInfo info;
        GnssGsaInfo gnss;
    };
    struct GsvRecords {
        GsvInfo info;
        GnssGsvInfo gnss;
    };
    CRepeatedLine<GsaRecords> m_gpsGsaLine;       // $GPGSA
    CRepeatedLine<GsaRecords> m_combinedGsaLine;  // $GNGSA
    CRepeatedLine<GsvRecords> m_gpsGsvLine[3];    // $GPGSV, by message number

    ISentenceSink& m_sink;
    CMessageGuard m_messages;
    char m_strLine[kMaxLineLength] = {};     // the line being assembled, as bytes
    char m_nestedLine[kMaxLineLength] = {};  // the same, for a nested call
    char* m_pLine = m_strLine;               // the one of the two framed into
    // The line OnGpsData hands on where it stands in the ring, and its bytes
    // not yet taken from the ring (0 once taken, by a nested call or after).
    std::string_view m_heldLine;
    int m_nHeld = 0;
    char m_heldCopy[kMaxLineLength] = {};
    std::size_t m_nLineLength = 0;
    alignas(16) std::uint8_t m_sumLanes[16] = {};
    unsigned m_nSum = 0;
    std::size_t m_nStar = kNoStar;
    bool m_bCrSeen = false;
    bool m_bLfSeen = false;
    static constexpr std::size_t kNoStar = static_cast<std::size_t>(-1);
    int m_nDepth = 0;  // hand-ons of a line running
    unsigned m_nCalls = 0;  // OnGpsData calls so far
    GsaInfo m_gsaInfo;
    GsvInfo m_gsvInfo[3];
    RmcInfo m_rmcInfo;
    GsaInfo m_otherGsa;  // a GSA record that goes to the sky only
    GnssGsaInfo m_gnssGsa;
    GnssGsvInfo m_gnssGsv;
    GnssRmcInfo m_gnssRmc;
    CSkyTracker m_sky;
    bool m_bSkyWanted = true;
    bool m_bRecordsWanted = true;
    // Only the calls are wanted (SetRecordsWanted) of a line of bytes.
    template <class Text>
    bool CallsOnly() const {
        return std::is_same_v<Text, std::string_view> && !m_bRecordsWanted && !m_bSkyWanted;
    }
    // The last such line of each talker and message number, with what it
    // decoded to: a receiver repeats its lines while its satellites stay.
    CRepeatedLine<GnssGsvInfo> m_skyGsvLines[7][10];
    GnssTalker m_lastTalker = GnssTalker::kGps;
    bool m_bFixed = false;
    // The epoch last counted for the TTFF: its time and the talkers that sent it.
    bool m_bTtffCounted = false;
    std::string m_ttffTime;
    unsigned m_ttffTalkers = 0;
    bool m_bLastChecksumOk = false;
    // UBX.
    CUbxFramer m_ubxFramer;
    CUbxDecoder m_ubx;
    bool m_bFrameEnded = false;  // EndLine hands on a frame, not a line
    bool m_bLastUbx = false;
    bool m_bUbxSky = false;  // the sky handed on is the UBX decoder's
    std::int64_t m_nUbxSkyAt = 0;  // when a UBX satellite message last came
    std::uint64_t m_nUbxBadFrames = 0;
    std::uint64_t m_nUbxDamaged = 0;  // the decoder's count of refused frames, as last seen
    static constexpr unsigned kUbxTalkerBit = 1u << 7;  // beside the talkers' bits
    bool m_bRmcSeen = false;       // an RMC came: it counts the TTFF
    int m_nUbxEpochsSinceRmc = 0;  // navigation epochs since the last RMC
};
