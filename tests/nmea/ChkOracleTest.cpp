// Checks the decoders against gpsd on the recorded logs of real receivers.
//
// Each NAME.log in the test data has gpsd's expected output beside it
// (NAME.log.chk): every sentence gpsd accepted, followed by the JSON reports
// (TPV, SKY) it produced. Every log is fed through a CByteRing and the
// CSentencePipeline as the reader thread would; then, for the $GPRMC, $GPGSA
// and $GPGSV lines whose checksum holds, the records that reached the sink are
// compared with gpsd's reports field by field.
//
// gpsd is a daemon with a policy of its own (it carries state from sentence to
// sentence, reports once per cycle, drops what it finds implausible). Where
// that policy makes a field impossible to compare, the comparison names one of
// the rules in kRules below, which say why, and checks what can still be
// checked; the count of each rule's use is printed per log.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "nmea/SentenceDecoders.h"
#include "nmea/GnssNumbering.h"
#include "serial/CByteRing.h"
#include "tests/ChkJson.h"
#include "tests/ChkOracle.h"
#include "tests/RecordedLogs.h"

namespace {

namespace fs = std::filesystem;

const fs::path kLogDir = kTestData / "nmea";

// ---------------------------------------------------------------------------
// The differences between gpsd's reports and our records, by name.

enum class Rule {
    // Its count is the number of '#' lines dropped, set by the test after Run; the other rules are
    // counted during the comparison, through Use.
    kHarnessSkipsComments,
    kNoTpvAfterRmc,
    kStatusNotValid,
    kNoTpvAfterGsa,
    kAltitudeKeepsMode3,
    kZeroDopNotReported,
    kPipelineShowsThreeMessages,
    kPartialSatelliteBlock,
    kAllAzimuthsZero,
    kTalkersMerged,
    kNoAzimuthNoPosition,
    kNoSignalOmitted,
};

using RuleInfo = ChkRule<Rule>;

// One row per enumerator of Rule, in the enum's order. PrintCompared gets this table together with
// the use counts of a log.
constexpr RuleInfo kRules[] = {
    {Rule::kHarnessSkipsComments, "HarnessSkipsComments",
     "gpsd's test harness drops the logs' '#' lines before it feeds them; a sentence quoted in a "
     "comment is not in the .chk, so the logs are fed without their '#' lines"},
    {Rule::kNoTpvAfterRmc, "NoTpvAfterRmc",
     "gpsd reports a cycle once, after the sentence it takes as the cycle's end; an RMC in the "
     "middle of a cycle gets no TPV of its own, so its time and position have nothing to meet"},
    {Rule::kStatusNotValid, "StatusNotValid",
     "gpsd takes neither time nor position from an RMC whose status is not 'A': its TPV has no "
     "lat/lon, and a time in it is carried from another sentence"},
    {Rule::kNoTpvAfterGsa, "NoTpvAfterGsa",
     "gpsd sends no TPV after a GSA in the middle of a cycle; the fix mode then has nothing to "
     "meet, the DOPs are still compared with the SKY report"},
    {Rule::kAltitudeKeepsMode3, "AltitudeKeepsMode3",
     "when the cycle's GGA gave an altitude, gpsd keeps its TPV at mode 3 after a GSA that says 2"},
    {Rule::kZeroDopNotReported, "ZeroDopNotReported",
     "gpsd takes a DOP of 0 for one not reported: it leaves the key out (and sends no SKY when all "
     "three are 0); our record holds 0"},
    {Rule::kPipelineShowsThreeMessages, "PipelineShowsThreeMessages",
     "the pipeline decodes GSV messages 1 to 3 only (the pages have twelve slots); the later "
     "messages of a longer group are decoded with ParseGsv directly so the group is compared "
     "whole"},
    {Rule::kPartialSatelliteBlock, "PartialSatelliteBlock",
     "gpsd rejects a GSV whose satellite fields are not whole blocks of four, so the group gets no "
     "satellite list; we decode what is there"},
    {Rule::kAllAzimuthsZero, "AllAzimuthsZero",
     "gpsd publishes no satellite list for a group in which every azimuth is 0 (a SiRF receiver's "
     "placeholder list before its first fix)"},
    {Rule::kTalkersMerged, "TalkersMerged",
     "gpsd joins the GPS and GLONASS groups of a cycle into one SKY report after the last of them; "
     "the GPS group is compared with the satellites of that report whose PRN is below 65"},
    {Rule::kNoAzimuthNoPosition, "NoAzimuthNoPosition",
     "gpsd drops elevation and azimuth of a satellite whose azimuth field is empty; our azimuth is "
     "then 0 and the elevation has nothing to meet"},
    {Rule::kNoSignalOmitted, "NoSignalOmitted",
     "gpsd leaves 'ss' out for a satellite with an empty signal field; our snr is then 0"},
};

// ---------------------------------------------------------------------------
// (The JSON reader of gpsd's reports: tests/ChkJson.h.)

TEST(ChkJsonReader, ReadsGpsdReports) {
    // One line with the shapes the comparisons depend on: a number with a trailing zero, a
    // boolean, a null, an array of objects and an exponent (-2.5e1 is -25).
    const std::string line =
        R"({"class":"SKY","hdop":1.10,"used":true,"x":null,"satellites":[{"PRN":17,"el":-2.5e1},{}]})";
    const std::optional<Json> json = JsonReader(line).Read();
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->Text("class"), "SKY");
    EXPECT_DOUBLE_EQ(*json->Number("hdop"), 1.10);
    EXPECT_TRUE(json->Find("used")->boolean);
    EXPECT_EQ(json->Find("x")->kind, Json::Kind::kNull);
    const Json* sats = json->Find("satellites");
    ASSERT_NE(sats, nullptr);
    ASSERT_EQ(sats->items.size(), 2u);
    EXPECT_DOUBLE_EQ(*sats->items[0].Number("el"), -25.0);
    // A key that is absent gives no value instead of 0. The comparisons below need that difference
    // to tell a field gpsd left out from one it reported.
    EXPECT_FALSE(sats->items[1].Number("PRN").has_value());

    // In turn: an object that is not closed, a missing colon, a comma with nothing after it, text
    // after a finished value, and empty input.
    for (const char* bad : {R"({"a":1)", R"({"a" 1})", R"([1,])", R"({"a":1} x)", ""}) {
        EXPECT_FALSE(JsonReader(bad).Read().has_value()) << bad;
    }
}

// ---------------------------------------------------------------------------
// gpsd's side: the accepted sentences with the reports each produced.

struct ChkEntry {
    std::string sentence;  // without its line ending
    std::vector<Json> reports;

    // Gives the first report of the class, or nullptr if the sentence produced none; callers take
    // nullptr as the sign to apply a rule. The pointer refers into reports, so it holds only while
    // that vector is unchanged.
    const Json* Report(const char* cls) const {
        for (const Json& r : reports) {
            if (r.Text("class") == cls) {
                return &r;
            }
        }
        return nullptr;
    }
};

// Binary mode keeps CR LF as it stands in the log, so the pipeline gets the receiver's own bytes.
// A file that cannot be opened reads as an empty string, which is why the tests check that both
// files exist first.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes off CR and LF in any number and order, so a sentence ended by CR LF in the log equals the
// same sentence ended by LF in the .chk.
std::string StripLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

// Rebuilds the pairing from the order of the lines: a '$' line opens an entry, and each '{' line
// after it belongs to that entry until the next '$' line. Lines that begin otherwise are passed
// over.
std::vector<ChkEntry> ReadChk(const fs::path& path) {
    std::vector<ChkEntry> entries;
    std::istringstream in(ReadFile(path));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = StripLineEnd(line);
        if (line.starts_with("$")) {
            entries.push_back({line, {}});
        } else if (line.starts_with("{")) {
            std::optional<Json> json = JsonReader(line).Read();
            // A report before the first sentence has no entry to belong to, so it fails the test
            // just as malformed JSON does. Reading goes on, so one run shows each such line.
            if (!json || entries.empty()) {
                ADD_FAILURE() << path.filename() << ":" << number << ": unreadable report";
                continue;
            }
            entries.back().reports.push_back(std::move(*json));
        }
    }
    return entries;
}

// ---------------------------------------------------------------------------
// Our side: every line the pipeline hands on, with the records it decoded.

struct OurLine {
    std::string text;  // as received, line ending included
    bool checksumOk = false;
    // An empty optional means that the pipeline handed on no record of this kind for the line.
    // CollectGsv relies on that to find the GSV messages it must decode itself.
    std::optional<GsaInfo> gsa;
    std::optional<GsvInfo> gsv;
    std::optional<RmcInfo> rmc;
};

// Joins records to their line by order of calls: the SatelliteUpdate callbacks fill m_next, and
// AppendText completes it with the text and stores it. A record that arrived after its line's
// AppendText would be put down to the next line.
class RecordingSink : public ISentenceSink {
public:
    std::vector<OurLine> lines;

    void ShowMessage(const std::u16string&) override {}
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo& gsa) override { m_next.gsa = gsa; }
    void SatelliteUpdateGsv(const GsvInfo& gsv) override { m_next.gsv = gsv; }
    void SatelliteUpdateRmc(const RmcInfo& rmc) override { m_next.rmc = rmc; }
    void AdvanceTtff() override {}
    void AppendText(const std::u16string& line) override {
        m_next.checksumOk = CSentencePipeline::VerifyChecksum(line);
        for (char16_t c : line) {
            // Keeps the low byte of each unit, which undoes the widening of a received byte and
            // gives text that can be compared with the .chk.
            m_next.text.push_back(static_cast<char>(c));
        }
        lines.push_back(std::move(m_next));
        // A moved-from optional still has a value and a moved-from bool keeps its own, so without
        // this reset the next line would appear to carry this line's records.
        m_next = OurLine{};
    }

private:
    // The line being gathered, between one AppendText and the next.
    OurLine m_next;
};

// The log without its '#' lines (rule HarnessSkipsComments).
std::string WithoutComments(const std::string& log, int& dropped) {
    std::string out;
    std::size_t pos = 0;
    while (pos < log.size()) {
        std::size_t end = log.find('\n', pos);
        // end is one past the newline, or the end of the log when the last line has none, so kept
        // lines retain their line endings. For "#a\n$b" the first turn drops bytes 0 to 2 and the
        // second appends "$b".
        end = end == std::string::npos ? log.size() : end + 1;
        // Only a '#' in the first column drops a line; one further along stays part of the line.
        if (log[pos] == '#') {
            ++dropped;
        } else {
            out.append(log, pos, end - pos);
        }
        pos = end;
    }
    return out;
}

// Fed as the reader thread stores it: in chunks, each taken by one OnGpsData.
std::vector<OurLine> Decode(const std::string& bytes) {
    RecordingSink sink;
    CSentencePipeline pipeline(sink);
    CByteRing ring;
    // Chunk ends fall in the middle of sentences, so the pipeline has to carry an unfinished line
    // from one OnGpsData to the next. A log of 2500 bytes goes in as 1024, 1024 and 452.
    constexpr std::size_t kChunk = 1024;
    for (std::size_t pos = 0; pos < bytes.size(); pos += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - pos);
        for (std::size_t i = 0; i < n; ++i) {
            // Stored byte by byte here, while the multi-constellation test stores whole blocks, so
            // both forms of Put are exercised.
            ring.Put(static_cast<std::uint8_t>(bytes[pos + i]));
        }
        pipeline.OnGpsData(ring);
    }
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // vector would be copied.
    return std::move(sink.lines);
}

// Goes through unsigned char because plain char may be signed: byte 0xB0 must become 0x00B0, not
// the sign-extended 0xFFB0.
std::u16string Widen(const std::string& s) {
    std::u16string out;
    for (char c : s) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

// Fields after the name and before the "*", as gpsd counts them.
std::vector<std::string> SplitFields(const std::string& sentence) {
    // Starts with one empty field so that back() is valid from the first character. Element 0 is
    // the name with its '$', and empty fields are kept: n commas give n + 1 elements, so
    // "$GPGSV,3,1,11" gives 4.
    std::vector<std::string> fields(1);
    for (char c : sentence.substr(0, sentence.find('*'))) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    return fields;
}

// ---------------------------------------------------------------------------
// The comparison of one log.

// gpsd prints degrees with 9 decimals and DOPs with 2; the receivers give
// minutes with up to 4 decimals (degrees to 1/600000) and DOPs with up to 3.
constexpr double kDegreeTolerance = 1e-9;
// A DOP of 1.125 printed with two decimals is off by 0.005, which lies within the 0.0051 allowed.
constexpr double kDopTolerance = 0.005 + 1e-4;  // half of gpsd's last digit, plus float
// Half of the last of the three decimals in a TPV time, 0.0005 s, plus a small margin for the
// floating-point value.
constexpr double kSecondTolerance = 5e-4 + 1e-5;

class COracleCheck {
public:
    // Keeps just the lines that begin with '$' and pass the checksum, in the order received. Once
    // Run has found the two lists equal, m_accepted[i] and m_chk[i] are the same sentence.
    COracleCheck(std::string logName, std::vector<OurLine> ours, std::vector<ChkEntry> chk)
        : m_log(std::move(logName)), m_chk(std::move(chk)) {
        for (OurLine& line : ours) {
            if (line.text.starts_with("$") && line.checksumOk) {
                m_accepted.push_back(std::move(line));
            }
        }
    }

    // Public because the test adds the count of comment lines after Run and then prints both maps.
    std::map<Rule, int> ruleUses;
    std::map<std::string, int> compared;  // fields compared, by kind

    // The sentence lists are compared first because everything after that uses one index for both
    // sides. An ASSERT in here ends the run for this log, whereas an ASSERT inside one of the
    // Check methods ends just that sentence's check and the loop goes on.
    void Run() {
        // The framing and the checksum must accept exactly what gpsd accepted.
        std::vector<std::string> ourSentences;
        std::vector<std::string> gpsdSentences;
        for (const OurLine& line : m_accepted) {
            ourSentences.push_back(StripLineEnd(line.text));
        }
        for (const ChkEntry& entry : m_chk) {
            gpsdSentences.push_back(entry.sentence);
        }
        ASSERT_EQ(ourSentences, gpsdSentences) << m_log << ": accepted sentences differ";

        for (std::size_t i = 0; i < m_accepted.size(); ++i) {
            const std::string& s = m_chk[i].sentence;
            // The prefixes include the talker, so sentences of other talkers in these logs take
            // part in the comparison of accepted sentences but have no fields compared here.
            if (s.starts_with("$GPRMC")) {
                CheckRmc(i);
            } else if (s.starts_with("$GPGSA")) {
                CheckGsa(i);
            } else if (s.starts_with("$GPGSV")) {
                CollectGsv(i);
            }
        }
    }

private:
    void Use(Rule rule) { ++ruleUses[rule]; }

    std::string Where(std::size_t i) const { return m_log + ": " + m_chk[i].sentence; }

    void CheckRmc(std::size_t i) {
        // A record is required even when the status is not 'A': the decoder must deliver it, and
        // the status is judged afterwards.
        ASSERT_TRUE(m_accepted[i].rmc.has_value()) << Where(i) << ": no RMC record";
        const RmcInfo& rmc = *m_accepted[i].rmc;
        const Json* tpv = m_chk[i].Report("TPV");
        if (tpv == nullptr) {
            Use(Rule::kNoTpvAfterRmc);
            return;
        }
        // What can still be checked is that gpsd gave no position either; the time is left alone
        // because it may come from another sentence.
        if (rmc.status != 'A') {
            Use(Rule::kStatusNotValid);
            EXPECT_EQ(tpv->Find("lat"), nullptr) << Where(i);
            EXPECT_EQ(tpv->Find("lon"), nullptr) << Where(i);
            return;
        }

        // "2014-12-31T03:07:19.000Z"
        const std::string time = tpv->Text("time");
        // The fixed length makes the offsets below valid. In the example, offset 2 gives "14", 5
        // gives "12", 8 gives "31", 11 gives "03", 14 gives "07" and 17 gives "19.000". The record
        // holds the year as two digits, so the century is skipped.
        ASSERT_EQ(time.size(), 24u) << Where(i) << ": TPV time " << time;
        EXPECT_EQ(rmc.year, std::stoi(time.substr(2, 2))) << Where(i);
        EXPECT_EQ(rmc.month, std::stoi(time.substr(5, 2))) << Where(i);
        EXPECT_EQ(rmc.day, std::stoi(time.substr(8, 2))) << Where(i);
        EXPECT_EQ(rmc.hour, std::stoi(time.substr(11, 2))) << Where(i);
        EXPECT_EQ(rmc.minute, std::stoi(time.substr(14, 2))) << Where(i);
        EXPECT_NEAR(rmc.second, std::stod(time.substr(17, 6)), kSecondTolerance) << Where(i);
        ++compared["RMC date and time"];

        const std::optional<double> lat = tpv->Number("lat");
        const std::optional<double> lon = tpv->Number("lon");
        ASSERT_TRUE(lat && lon) << Where(i) << ": TPV without position";
        // The record keeps the magnitude and the hemisphere apart, while gpsd signs its degrees:
        // 33.5 with 'S' has to meet -33.5.
        const double ourLat = rmc.latitudeHemisphere == 'S' ? -rmc.latitude : rmc.latitude;
        const double ourLon = rmc.longitudeHemisphere == 'W' ? -rmc.longitude : rmc.longitude;
        EXPECT_NEAR(ourLat, *lat, kDegreeTolerance) << Where(i);
        EXPECT_NEAR(ourLon, *lon, kDegreeTolerance) << Where(i);
        ++compared["RMC position"];
    }

    // Checks two things that do not depend on each other: the fix mode against the TPV and the
    // DOPs against the SKY. A missing TPV therefore does not end the method.
    void CheckGsa(std::size_t i) {
        ASSERT_TRUE(m_accepted[i].gsa.has_value()) << Where(i) << ": no GSA record";
        const GsaInfo& gsa = *m_accepted[i].gsa;

        if (const Json* tpv = m_chk[i].Report("TPV")) {
            const int mode = static_cast<int>(tpv->Number("mode").value_or(-1));
            // The rule covers just this pair, ours 2 and gpsd's 3, and asks for an altitude in the
            // TPV as evidence. Any other difference in mode is a failure.
            if (gsa.fixMode == 2 && mode == 3 && tpv->Find("altMSL") != nullptr) {
                Use(Rule::kAltitudeKeepsMode3);
            } else {
                EXPECT_EQ(gsa.fixMode, mode) << Where(i);
                ++compared["GSA mode"];
            }
        } else {
            Use(Rule::kNoTpvAfterGsa);
        }

        const Json* sky = m_chk[i].Report("SKY");
        const std::pair<const char*, float> dops[] = {
            {"pdop", gsa.pdop}, {"hdop", gsa.hdop}, {"vdop", gsa.vdop}};
        // With no SKY report the rule has to account for all three DOPs at once, so each must be
        // exactly 0. One non-zero value means that gpsd should have reported something.
        if (sky == nullptr) {
            Use(Rule::kZeroDopNotReported);
            for (const auto& [key, ours] : dops) {
                EXPECT_EQ(ours, 0.0f) << Where(i) << ": " << key << " with no SKY report";
            }
            return;
        }
        for (const auto& [key, ours] : dops) {
            if (const std::optional<double> theirs = sky->Number(key)) {
                EXPECT_NEAR(ours, *theirs, kDopTolerance) << Where(i) << ": " << key;
                ++compared["GSA DOP"];
            } else {
                // A single key is missing from a SKY that has others, so the rule is applied and
                // counted for that DOP alone.
                Use(Rule::kZeroDopNotReported);
                EXPECT_EQ(ours, 0.0f) << Where(i) << ": " << key;
            }
        }
    }

    // Gathers the messages of a group in order; a gap starts it over.
    void CollectGsv(std::size_t i) {
        GsvInfo gsv;
        if (m_accepted[i].gsv) {
            gsv = *m_accepted[i].gsv;
        } else {
            // The record may be missing only for message 4 and later. If the pipeline skipped one
            // of the first three, the assertion fails instead of ParseGsv hiding it.
            const int number = GetGsvMessageNumber(Widen(m_accepted[i].text));
            ASSERT_GT(number, 3) << Where(i) << ": message 1 to 3 not decoded";
            Use(Rule::kPipelineShowsThreeMessages);
            ParseGsv(Widen(m_accepted[i].text), gsv, nullptr);
        }
        // Message 1 drops whatever unfinished group is there. Any other message must continue the
        // group: after message 1 of 3, message 3 finds one stored where it needs two, so the group
        // is cleared and the messages that follow are ignored until the next message 1.
        if (gsv.messageNumber == 1) {
            m_group.clear();
        } else if (m_group.empty() || gsv.messageNumber != m_group.size() + 1 ||
                   gsv.numMessages != m_group.front().numMessages) {
            m_group.clear();
            return;
        }
        // Four fields come before the satellites (name, number of messages, message number,
        // satellites in view), then four per satellite. A full message has 20 fields, and 16 % 4
        // is 0; with 19 the remainder is 3 and the last block is partial.
        const bool partial = (SplitFields(m_chk[i].sentence).size() - 4) % 4 != 0;
        // One partial message marks the whole group, since gpsd then lists none of it. Message 1
        // takes no account of the old flag, so a group does not inherit it from the one before.
        m_groupPartial = partial || (gsv.messageNumber != 1 && m_groupPartial);
        m_group.push_back(gsv);
        if (gsv.messageNumber == gsv.numMessages) {
            CheckGroup(i);
            m_group.clear();
        }
    }

    // Called with the index of the group's last message, when m_group holds the messages 1 to
    // numMessages in order. It finds the SKY report that answers the group, settles the cases
    // without one, then compares the satellites by PRN.
    void CheckGroup(std::size_t last) {
        std::vector<GsvSatellite> sats;
        for (const GsvInfo& message : m_group) {
            for (const GsvSatellite& sat : message.sat) {
                // A slot with PRN 0 holds no satellite; a message with fewer than four satellites
                // leaves such slots.
                if (sat.prn != 0) {
                    sats.push_back(sat);
                }
            }
        }

        // The satellite list: after the last message, or after the next
        // talker's group of the same cycle.
        const Json* sky = nullptr;
        // Looks forward from the group's last message and stops at the first SKY that has a
        // satellite list, or at the next $GPGSV, whose reports belong to another group. The inner
        // break leaves just the reports loop; the outer one ends because sky is then set.
        for (std::size_t j = last; j < m_chk.size() && sky == nullptr; ++j) {
            if (j > last && m_chk[j].sentence.starts_with("$GPGSV")) {
                break;
            }
            for (const Json& r : m_chk[j].reports) {
                if (r.Text("class") == "SKY" && r.Find("satellites") != nullptr) {
                    sky = &r;
                    if (j > last) {
                        // A list found later must hang on another talker's GSV, such as $GLGSV,
                        // whose characters 3 to 5 are "GSV". On any other sentence the merging of
                        // talkers would not explain it.
                        EXPECT_EQ(m_chk[j].sentence.substr(3, 3), "GSV") << Where(j);
                        Use(Rule::kTalkersMerged);
                    }
                    break;
                }
            }
        }
        // Settled before the missing-list case below, because a partial group also has no list but
        // its azimuths need not be 0.
        if (m_groupPartial) {
            Use(Rule::kPartialSatelliteBlock);
            EXPECT_EQ(sky, nullptr) << Where(last) << ": gpsd listed a group with a partial block";
            return;
        }
        if (sky == nullptr) {
            // all_of is true for an empty range, so a group that names no satellites at all also
            // passes here.
            const bool allZero = std::all_of(sats.begin(), sats.end(),
                                             [](const GsvSatellite& s) { return s.azimuth == 0; });
            EXPECT_TRUE(allZero) << Where(last) << ": no satellite list from gpsd";
            Use(Rule::kAllAzimuthsZero);
            return;
        }

        // Keyed by PRN, which gives the PRNs in ascending order for the comparison below and a
        // lookup for each satellite. Entries without a PRN count as 0 and are left out together
        // with those from 65 up.
        std::map<int, const Json*> theirs;
        for (const Json& s : sky->Find("satellites")->items) {
            const int prn = static_cast<int>(s.Number("PRN").value_or(0));
            if (prn > 0 && prn < 65) {
                theirs[prn] = &s;
            }
        }
        std::vector<int> ourPrns;
        for (const GsvSatellite& sat : sats) {
            ourPrns.push_back(sat.prn);
        }
        std::vector<int> theirPrns;
        for (const auto& [prn, s] : theirs) {
            theirPrns.push_back(prn);
        }
        // Only our list needs sorting, as theirs comes out of the map in order. A PRN that we hold
        // twice still shows as a difference, since nothing removes duplicates on our side.
        std::sort(ourPrns.begin(), ourPrns.end());
        EXPECT_EQ(ourPrns, theirPrns) << Where(last) << ": satellites in view";
        ++compared["GSV groups"];

        for (const GsvSatellite& sat : sats) {
            const auto found = theirs.find(sat.prn);
            // The comparison of the PRN lists has already reported this satellite as missing;
            // there is nothing to compare its fields with.
            if (found == theirs.end()) {
                continue;
            }
            const Json& s = *found->second;
            const std::string who = Where(last) + ": PRN " + std::to_string(sat.prn);
            const std::optional<double> el = s.Number("el");
            const std::optional<double> az = s.Number("az");
            // Elevation, azimuth and signal are compared exactly, with no tolerance as for degrees
            // of position or DOPs.
            if (el && az) {
                EXPECT_EQ(sat.elevation, *el) << who;
                EXPECT_EQ(sat.azimuth, *az) << who;
                ++compared["GSV elevation and azimuth"];
            } else {
                Use(Rule::kNoAzimuthNoPosition);
                // The rule says that gpsd drops both values together, so a report with just one of
                // them fails.
                EXPECT_FALSE(el || az) << who;
                EXPECT_EQ(sat.azimuth, 0) << who;
            }
            if (const std::optional<double> ss = s.Number("ss")) {
                EXPECT_EQ(sat.snr, *ss) << who;
                ++compared["GSV snr"];
            } else {
                Use(Rule::kNoSignalOmitted);
                EXPECT_EQ(sat.snr, 0) << who;
            }
        }
    }

    std::string m_log;
    std::vector<ChkEntry> m_chk;
    std::vector<OurLine> m_accepted;
    // The messages of the group being gathered: numbers 1 to size() without a gap, all with the
    // same numMessages.
    std::vector<GsvInfo> m_group;
    // Means something only while m_group is not empty, and covers the messages gathered so far.
    bool m_groupPartial = false;
};

// The parameter is the file name of a log in kLogDir.
class ChkOracle : public testing::TestWithParam<std::string> {};

TEST_P(ChkOracle, DecodersAgreeWithGpsd) {
    const fs::path log = kLogDir / GetParam();
    ASSERT_TRUE(fs::exists(log)) << log << " is missing";
    // A missing file would read as empty, and an empty log beside an empty .chk would compare
    // equal, so both are required to exist.
    ASSERT_TRUE(fs::exists(fs::path(log.string() + ".chk"))) << log << " has no .chk beside it";

    int comments = 0;
    const std::string bytes = WithoutComments(ReadFile(log), comments);
    std::vector<OurLine> ours = Decode(bytes);

    COracleCheck check(GetParam(), std::move(ours), ReadChk(log.string() + ".chk"));
    check.Run();
    if (comments > 0) {
        // Guarded because operator[] would otherwise enter the rule with a count of 0 for logs
        // that have no comment lines.
        check.ruleUses[Rule::kHarnessSkipsComments] = comments;
    }
    PrintCompared(GetParam(), check.compared, check.ruleUses, kRules);
}

// Makes one test per name from GpsLogNames, so a failure points at its log.
INSTANTIATE_TEST_SUITE_P(RecordedLogs, ChkOracle, testing::ValuesIn(GpsLogNames()),
                         ChkLogTestName);

// ---------------------------------------------------------------------------
// The multi-constellation logs: the sky after each sentence that gpsd
// answered with a satellite list, compared satellite by satellite (system,
// number within it, elevation, azimuth, SNR, used).

enum class GnssRule {
    kHarnessSkipsComments,
    kSkyBeforeGroupsComplete,
    kCycleSoFar,
    kNoTpvAfterRmc,
    kStatusNotValid,
    kNoAzimuthNoPosition,
    kNoSignalOmitted,
    kOneEntryPerSignal,
};

using GnssRuleInfo = ChkRule<GnssRule>;

// One row per enumerator of GnssRule, in the enum's order, for PrintCompared.
constexpr GnssRuleInfo kGnssRules[] = {
    {GnssRule::kHarnessSkipsComments, "HarnessSkipsComments",
     "gpsd's test harness drops the logs' '#' lines before it feeds them"},
    {GnssRule::kSkyBeforeGroupsComplete, "SkyBeforeGroupsComplete",
     "gpsd reports the satellites of the groups of the current cycle so far; before every "
     "talker's group of the log has come once, our sky (the union of the latest complete groups) "
     "has nothing to meet, so those reports are skipped"},
    {GnssRule::kCycleSoFar, "CycleSoFar",
     "gpsd's report after a GSV group that another talker's or signal's group follows lists the "
     "groups of the cycle so far; ours keeps the latest of every group, so only the report after "
     "a cycle's last group is compared"},
    {GnssRule::kNoTpvAfterRmc, "NoTpvAfterRmc",
     "gpsd reports a cycle once, after the sentence it takes as the cycle's end; an RMC in the "
     "middle of a cycle gets no TPV of its own"},
    {GnssRule::kStatusNotValid, "StatusNotValid",
     "gpsd takes neither time nor position from an RMC whose status is not 'A'"},
    {GnssRule::kNoAzimuthNoPosition, "NoAzimuthNoPosition",
     "gpsd drops elevation and azimuth of a satellite whose azimuth or elevation field is empty; "
     "ours are then -1 or what the other field said"},
    {GnssRule::kNoSignalOmitted, "NoSignalOmitted",
     "gpsd leaves 'ss' out for a satellite with an empty signal field; ours is then -1"},
    {GnssRule::kOneEntryPerSignal, "OneEntryPerSignal",
     "gpsd lists a satellite reported on two signals twice, each entry with its signal's SNR, and "
     "marks used only an entry whose signal has an SNR; ours is one satellite with an SNR per band, "
     "used when any of gpsd's entries is, and each of gpsd's SNRs must be one of ours"},
};

// gpsd's gnssid: 0 GPS, 1 SBAS, 2 Galileo, 3 BeiDou, 5 QZSS, 6 GLONASS, 7 NavIC.
std::optional<GnssSystem> FromGnssId(int id) {
    switch (id) {
        case 0:
            return GnssSystem::kGps;
        case 1:
            return GnssSystem::kSbas;
        case 2:
            return GnssSystem::kGalileo;
        case 3:
            return GnssSystem::kBeiDou;
        case 5:
            return GnssSystem::kQzss;
        case 6:
            return GnssSystem::kGlonass;
        case 7:
            return GnssSystem::kNavIc;
        // Covers 4, which has no case above, and the -1 the test passes for an entry without a
        // gnssid. The test stops on such an entry, because its satellite could not be given a key.
        default:
            return std::nullopt;
    }
}

// Keeps the state after each line instead of the records in it: AppendText copies the pipeline's
// whole sky, so a later comparison can go back to the moment of any sentence. lines, skies and rmc
// grow together and share one index.
class SkyRecordingSink : public ISentenceSink {
public:
    // Has to be set before the first byte is fed, since AppendText dereferences it. It cannot be
    // given at construction because the pipeline itself is built from the sink.
    const CSentencePipeline* pipeline = nullptr;
    std::vector<std::u16string> lines;
    // Texts the pipeline wanted to show to the user; the test requires that there are none.
    std::vector<std::u16string> messages;
    std::vector<GnssSky> skies;  // after each line

    void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo& r) override { m_rmc = r; }
    void AdvanceTtff() override {}
    void AppendText(const std::u16string& line) override {
        lines.push_back(line);
        skies.push_back(pipeline->Sky());
        rmc.push_back(m_rmc);
        // Without this an RMC would also be recorded beside the lines that follow it.
        m_rmc.reset();
    }
    std::vector<std::optional<RmcInfo>> rmc;  // beside lines

private:
    // The RMC record of the line in progress, held until AppendText stores it beside that line.
    std::optional<RmcInfo> m_rmc;
};

class GnssChkOracle : public testing::TestWithParam<std::string> {};

TEST_P(GnssChkOracle, SkyAgreesWithGpsd) {
    const fs::path log = kTestData / "nmea-gnss" / GetParam();
    ASSERT_TRUE(fs::exists(log)) << log << " is missing";
    ASSERT_TRUE(fs::exists(fs::path(log.string() + ".chk"))) << log << " has no .chk beside it";

    std::map<GnssRule, int> uses;
    std::map<std::string, int> compared;
    // The count goes straight into the map, so the rule has an entry even when it is 0.
    const std::string bytes = WithoutComments(ReadFile(log), uses[GnssRule::kHarnessSkipsComments]);

    SkyRecordingSink sink;
    CSentencePipeline pipeline(sink);
    sink.pipeline = &pipeline;
    pipeline.SetSkyClock([] { return std::int64_t{0}; });  // a log is one moment: nothing expires
    CByteRing ring;
    for (std::size_t pos = 0; pos < bytes.size(); pos += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, bytes.size() - pos);
        ring.Put(reinterpret_cast<const std::uint8_t*>(bytes.data() + pos), static_cast<int>(n));
        pipeline.OnGpsData(ring);
    }
    // The message text is built only when the assertion fails, and then messages[0] exists.
    ASSERT_TRUE(sink.messages.empty()) << GetParam() << ": " << std::string(sink.messages[0].begin(), sink.messages[0].end());

    // Our accepted lines beside gpsd's.
    std::vector<std::size_t> accepted;
    std::vector<std::string> ours;
    for (std::size_t i = 0; i < sink.lines.size(); ++i) {
        const std::u16string& line = sink.lines[i];
        if (!line.empty() && line[0] == u'$' && CSentencePipeline::VerifyChecksum(line)) {
            accepted.push_back(i);
            ours.push_back(StripLineEnd(std::string(line.begin(), line.end())));
        }
    }
    const std::vector<ChkEntry> chk = ReadChk(log.string() + ".chk");
    std::vector<std::string> theirs;
    for (const ChkEntry& e : chk) {
        theirs.push_back(e.sentence);
    }
    ASSERT_EQ(ours, theirs) << GetParam() << ": accepted sentences differ";

    // The talker and signal of every GSV group of the log, and where each has
    // first come whole: before that our sky cannot hold all of gpsd's list.
    // A sequence is a talker's messages 1 to N, whatever signals they name;
    // Quectel's $PQGSV stands for the talker of its system ID.
    auto gsvFields = [](const std::string& sentence) {
        std::vector<std::string> f = SplitFields(sentence);
        // The last field names the system, so it moves into the name: with a last field of 1 the
        // name becomes "$1QGSV", which has the usual six characters and gives "1Q" as its talker.
        // Removing that field leaves a signal ID, if there is one, at the end, where signalKey
        // looks for it.
        if (f[0] == "$PQGSV" && f.size() > 4) {
            f[0] = "$" + f.back() + "QGSV";  // the system in place of the talker
            f.pop_back();
        }
        // An empty result is how the callers learn that a sentence is not a usable GSV. The size
        // check also makes f[1] and f[2] valid for them.
        if (f[0].size() != 6 || f[0].substr(3) != "GSV" || f.size() <= 3) {
            f.clear();
        }
        return f;
    };
    auto signalKey = [](const std::vector<std::string>& f) {
        // After the four leading fields come blocks of four, so a remainder of 1 is a signal ID.
        // With 21 fields, 17 % 4 is 1 and a last field of "1" gives the key "GP1"; with 20 fields
        // the remainder is 0 and the key is just "GP".
        const bool signal = f.size() > 4 && (f.size() - 4) % 4 == 1 && f.back().size() <= 1;
        return f[0].substr(1, 2) + (signal ? f.back() : "");
    };
    std::map<std::string, bool> groupsSeen;
    // chk.size() stands for "not yet". If it stays so, each satellite report is skipped below and
    // the final check on the number of skies fails.
    std::size_t allSeenAt = chk.size();
    // A first pass over the whole log collects the keys, because the second pass can tell that
    // nothing is outstanding only if it knows about groups that come late.
    for (const ChkEntry& e : chk) {
        if (const std::vector<std::string> f = gsvFields(e.sentence); !f.empty()) {
            groupsSeen.emplace(signalKey(f), false);
        }
    }
    std::map<std::string, int> nextMessage;
    std::map<std::string, std::vector<std::string>> named;
    for (std::size_t i = 0; i < chk.size() && allSeenAt == chk.size(); ++i) {
        const std::vector<std::string> f = gsvFields(chk[i].sentence);
        if (f.empty()) {
            continue;
        }
        const std::string talker = f[0].substr(1, 2);
        const int number = std::atoi(f[2].c_str());
        int& next = nextMessage[talker];
        // Holds the message number expected next from this talker, 0 after a break. Messages 1, 2,
        // 4 give 2, 3, 0, so that sequence does not count as whole; a message 1 starts over.
        next = number == 1 || number == next ? number + 1 : 0;
        if (number == 1) {
            named[talker].clear();
        }
        // One sequence can name several signals, so the keys of its messages are gathered and
        // marked together once the last message has come.
        named[talker].push_back(signalKey(f));
        // The sequence is whole when it has no gap and the number of messages equals this
        // message's number.
        if (next > 0 && f[1] == f[2]) {
            for (const std::string& key : named[talker]) {
                groupsSeen[key] = true;
            }
            if (std::all_of(groupsSeen.begin(), groupsSeen.end(),
                            [](const auto& g) { return g.second; })) {
                // Also ends the outer loop through its condition. The report of this very sentence
                // is still compared, as the skip below applies to earlier indexes only.
                allSeenAt = i;
            }
        }
    }

    // The RMC of every talker: date, time and position against gpsd's TPV.
    for (std::size_t i = 0; i < chk.size(); ++i) {
        if (chk[i].sentence.substr(3, 3) != "RMC") {
            continue;
        }
        const std::string where = GetParam() + ": " + chk[i].sentence;
        // Unlike CheckRmc, this loop takes the RMC of any talker and finds our record through
        // accepted.
        const std::optional<RmcInfo>& rmc = sink.rmc[accepted[i]];
        ASSERT_TRUE(rmc.has_value()) << where << ": no RMC record";
        const Json* tpv = chk[i].Report("TPV");
        if (tpv == nullptr) {
            ++uses[GnssRule::kNoTpvAfterRmc];
            continue;
        }
        if (rmc->status != 'A') {
            ++uses[GnssRule::kStatusNotValid];
            EXPECT_EQ(tpv->Find("lat"), nullptr) << where;
            continue;
        }
        const std::string time = tpv->Text("time");
        ASSERT_EQ(time.size(), 24u) << where << ": TPV time " << time;
        EXPECT_EQ(rmc->year, std::stoi(time.substr(2, 2))) << where;
        EXPECT_EQ(rmc->month, std::stoi(time.substr(5, 2))) << where;
        EXPECT_EQ(rmc->day, std::stoi(time.substr(8, 2))) << where;
        EXPECT_EQ(rmc->hour, std::stoi(time.substr(11, 2))) << where;
        EXPECT_EQ(rmc->minute, std::stoi(time.substr(14, 2))) << where;
        EXPECT_NEAR(rmc->second, std::stod(time.substr(17, 6)), kSecondTolerance) << where;
        const std::optional<double> lat = tpv->Number("lat");
        const std::optional<double> lon = tpv->Number("lon");
        ASSERT_TRUE(lat && lon) << where << ": TPV without position";
        EXPECT_NEAR(rmc->latitudeHemisphere == 'S' ? -rmc->latitude : rmc->latitude, *lat,
                    kDegreeTolerance)
            << where;
        EXPECT_NEAR(rmc->longitudeHemisphere == 'W' ? -rmc->longitude : rmc->longitude, *lon,
                    kDegreeTolerance)
            << where;
        ++compared["RMC date, time and position"];
    }

    for (std::size_t i = 0; i < chk.size(); ++i) {
        const Json* sky = nullptr;
        // There is no break, so if a sentence produced several reports with satellites, the last
        // one is used.
        for (const Json& r : chk[i].reports) {
            if (r.Text("class") == "SKY" && r.Find("satellites") != nullptr) {
                sky = &r;
            }
        }
        if (sky == nullptr) {
            continue;
        }
        if (i < allSeenAt) {
            ++uses[GnssRule::kSkyBeforeGroupsComplete];
            continue;
        }
        // Another GSV follows, so the cycle's groups are not finished. A report on the last
        // sentence of the log has no successor and is compared.
        if (i + 1 < chk.size() && chk[i + 1].sentence.substr(3, 3) == "GSV") {
            ++uses[GnssRule::kCycleSoFar];
            continue;
        }
        // Our sky as it stood right after this sentence, not the final one.
        const GnssSky& mine = sink.skies[accepted[i]];
        const std::string where = GetParam() + ": " + chk[i].sentence;
        // Keyed by system and number within the system, with a list for each key because gpsd
        // gives one entry per signal. The pointers refer into chk, which no longer changes.
        std::map<std::pair<int, int>, std::vector<const Json*>> wanted;
        for (const Json& s : sky->Find("satellites")->items) {
            const std::optional<GnssSystem> system =
                FromGnssId(static_cast<int>(s.Number("gnssid").value_or(-1)));
            ASSERT_TRUE(system.has_value()) << where;
            wanted[{static_cast<int>(*system), static_cast<int>(s.Number("svid").value_or(0))}]
                .push_back(&s);
        }
        std::map<std::pair<int, int>, const SkySatellite*> got;
        for (const SkySatellite& s : mine.satellites) {
            got[{static_cast<int>(s.system), s.prn}] = &s;
        }
        std::vector<std::pair<int, int>> wantedKeys;
        std::vector<std::pair<int, int>> gotKeys;
        for (const auto& [k, v] : wanted) {
            wantedKeys.push_back(k);
        }
        for (const auto& [k, v] : got) {
            gotKeys.push_back(k);
        }
        // Both key lists come from ordered maps, so equality means the same set of satellites. Two
        // entries of gpsd for one satellite count as a single key here.
        EXPECT_EQ(gotKeys, wantedKeys) << where << ": satellites (system, number)";
        ++compared["skies"];

        // Satellites missing on our side were already reported by the key comparison and are
        // passed over. For the others each of gpsd's entries is checked against the one satellite
        // we hold, and the used flags are gathered over the entries.
        for (const auto& [key, entries] : wanted) {
            const auto found = got.find(key);
            if (found == got.end()) {
                continue;
            }
            const SkySatellite& sat = *found->second;
            const std::string who = where + ": " + std::string(GnssSystemName(sat.system)) + " " +
                                    std::to_string(sat.prn);
            if (entries.size() > 1) {
                ++uses[GnssRule::kOneEntryPerSignal];
            }
            bool anyUsed = false;
            for (const Json* s : entries) {
                const std::optional<double> el = s->Number("el");
                const std::optional<double> az = s->Number("az");
                if (el && az) {
                    EXPECT_EQ(sat.elevation, *el) << who;
                    EXPECT_EQ(sat.azimuth, *az) << who;
                    ++compared["elevation and azimuth"];
                } else {
                    ++uses[GnssRule::kNoAzimuthNoPosition];
                    // A field that was empty is negative in our record, so at least one of the two
                    // must be. The other may hold a valid value that gpsd dropped along with it.
                    EXPECT_TRUE(sat.elevation < 0 || sat.azimuth < 0) << who;
                }
                if (const std::optional<double> ss = s->Number("ss")) {
                    // gpsd's SNR may match any of our bands, as its entry is not matched to a
                    // particular one. With entries of 41 and 38, our list must contain both
                    // values.
                    const bool one = std::any_of(sat.snr.begin(), sat.snr.end(),
                                                 [&](const BandSnr& b) { return b.snr == *ss; });
                    EXPECT_TRUE(one) << who << ": gpsd's ss " << *ss;
                    ++compared["snr"];
                } else {
                    ++uses[GnssRule::kNoSignalOmitted];
                    // An entry without an SNR needs a band on our side that is marked as having
                    // none; an empty list of bands does not satisfy this.
                    const bool empty = std::any_of(sat.snr.begin(), sat.snr.end(),
                                                   [](const BandSnr& b) { return b.snr < 0; });
                    EXPECT_TRUE(empty) << who;
                }
                const Json* used = s->Find("used");
                ASSERT_NE(used, nullptr) << who;
                // Combined over the entries and compared after the loop, because gpsd may mark one
                // signal's entry as used and not the other.
                anyUsed = anyUsed || used->boolean;
            }
            EXPECT_EQ(sat.used, anyUsed) << who << ": used";
            ++compared["used"];
        }
    }

    PrintCompared(GetParam(), compared, uses, kGnssRules);
    // Guards against a log for which each report was skipped by a rule, which would otherwise pass
    // with no sky compared.
    EXPECT_GT(compared["skies"], 0) << GetParam() << ": no sky compared";
}

INSTANTIATE_TEST_SUITE_P(RecordedLogs, GnssChkOracle, testing::ValuesIn(GnssLogNames()),
                         ChkLogTestName);

}  // namespace
