#include "nmea/CSkyTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nmea/CSentencePipeline.h"
#include "nmea/SentenceDecoders.h"
#include "tests/RecordedLogs.h"
#include "tests/nmea/RecordingSink.h"

namespace {

using S = GnssSystem;

class SkyTrackerTest : public ::testing::Test {
protected:
    CSkyTracker tracker;
    std::int64_t now = 1000;

    SkyTrackerTest() {
        tracker.SetClock([this] { return now; });
    }

    // Feeds one sentence as the pipeline does: its talker from the line.
    void Feed(const std::string& line) {
        const std::u16string text = U16(line);
        const GnssTalker talker = *TalkerOf(text[1], text[2]);
        if (line.substr(3, 3) == "GSA") {
            GsaInfo gsa;
            GnssGsaInfo gnss;
            ASSERT_TRUE(DecodeGsa(text, gsa, gnss, nullptr)) << line;
            tracker.OnGsa(talker, gnss);
            return;
        }
        tracker.OnOtherLine();
        GsvInfo gsv;
        GnssGsvInfo gnss;
        ASSERT_TRUE(DecodeGsv(text, &gsv, gnss, nullptr)) << line;
        tracker.OnGsv(talker, gnss);
    }

    // "G5 L1:23 L5:30 used" per satellite, in the sky's order.
    std::vector<std::string> Sky() const {
        static const char kLetters[] = "GSRECJI";
        std::vector<std::string> out;
        for (const SkySatellite& s : tracker.Sky().satellites) {
            std::string t = kLetters[static_cast<int>(s.system)] + std::to_string(s.prn);
            t += " " + std::to_string(s.elevation) + "/" + std::to_string(s.azimuth);
            for (const BandSnr& b : s.snr) {
                t += " " + b.band + ":" + std::to_string(b.snr);
            }
            if (s.used) {
                t += " used";
            }
            out.push_back(t);
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST_F(SkyTrackerTest, EachTalkersGroupHasItsOwnNumbering) {
    // The GLONASS group starts while the GPS group is still open.
    Feed("$GPGSV,2,1,05,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,*00");
    Feed("$GLGSV,1,1,02,65,10,100,30,88,20,200,*00");
    EXPECT_EQ(Sky(), (Strings{"R1 10/100 L1:30", "R24 20/200 L1:-1"}));
    EXPECT_TRUE(tracker.TakeChanged());
    EXPECT_FALSE(tracker.TakeChanged());
    Feed("$GPGSV,2,2,05,09,20,300,40*00");
    EXPECT_EQ(Sky(), (Strings{"G1 5/60 L1:18", "G2 17/259 L1:43", "G4 56/287 L1:28",
                              "G7 11/50 L1:-1", "G9 20/300 L1:40", "R1 10/100 L1:30",
                              "R24 20/200 L1:-1"}));
    EXPECT_TRUE(tracker.TakeChanged());
}

TEST_F(SkyTrackerTest, AGroupCountsOnlyWholeAndInOrder) {
    Feed("$GPGSV,2,2,05,09,20,300,40*00");  // its first message was missed
    EXPECT_TRUE(Sky().empty());
    Feed("$GPGSV,3,1,09,01,05,060,18*00");
    Feed("$GPGSV,3,3,09,03,05,060,18*00");  // message 2 lost
    EXPECT_TRUE(Sky().empty());
    Feed("$GPGSV,1,1,01,05,10,010,11*00");
    EXPECT_EQ(Sky(), (Strings{"G5 10/10 L1:11"}));
    // The next complete group replaces it: satellite 5 has set.
    Feed("$GPGSV,1,1,01,06,10,010,12*00");
    EXPECT_EQ(Sky(), (Strings{"G6 10/10 L1:12"}));
    // A group that says nothing is in view empties its part of the sky.
    Feed("$GPGSV,1,1,00*00");
    EXPECT_TRUE(Sky().empty());
}

TEST_F(SkyTrackerTest, TwoBandsKeepBothSnrs) {
    Feed("$GPGSV,1,1,02,05,06,110,19,10,24,284,34,1*00");
    Feed("$GPGSV,1,1,02,05,06,110,25,27,15,218,29,8*00");
    // Galileo's primary band, E1 (signal 7), comes first, as L1 does,
    // whichever group arrives first.
    Feed("$GAGSV,1,1,01,36,76,149,41,1*00");
    Feed("$GAGSV,1,1,01,36,76,149,45,7*00");
    EXPECT_EQ(Sky(), (Strings{"G5 6/110 L1:19 L5:25", "G10 24/284 L1:34", "G27 15/218 L5:29",
                              "E36 76/149 E1:45 E5a:41"}));
    // The L5 group loses satellite 5: its L1 SNR stays.
    Feed("$GPGSV,1,1,01,27,15,218,30,8*00");
    EXPECT_EQ(Sky(), (Strings{"G5 6/110 L1:19", "G10 24/284 L1:34", "G27 15/218 L5:30",
                              "E36 76/149 E1:45 E5a:41"}));
    // A second band the receiver leaves unnamed is a band of its own.
    Feed("$GBGSV,1,1,01,08,49,229,27,1*00");
    Feed("$GBGSV,1,1,01,08,49,229,,*00");
    EXPECT_EQ(Sky().back(), "C8 49/229 B1I:27 other:-1");
}

TEST_F(SkyTrackerTest, APositionLeftByItsBandGoesToTheBandThatGivesOne) {
    Feed("$GPGSV,1,1,01,05,10,100,30,1*00");
    Feed("$GPGSV,1,1,02,05,12,120,25,27,15,218,29,8*00");
    EXPECT_EQ(Sky().front(), "G5 10/100 L1:30 L5:25");  // the primary band's
    // L1 no longer gives a position: the mark stays until L5 says again.
    Feed("$GPGSV,1,1,01,05,,,31,1*00");
    EXPECT_EQ(Sky().front(), "G5 10/100 L1:31 L5:25");
    // L5 reports satellite 5 as before (27 changed): its position holds now.
    Feed("$GPGSV,1,1,02,05,12,120,25,27,15,218,30,8*00");
    EXPECT_EQ(Sky(), (Strings{"G5 12/120 L1:31 L5:25", "G27 15/218 L5:30"}));
    // And so with L1 that gives a position again, as before.
    Feed("$GPGSV,1,1,01,05,10,100,31,1*00");
    Feed("$GPGSV,1,1,02,05,12,120,25,27,15,218,31,8*00");
    EXPECT_EQ(Sky().front(), "G5 10/100 L1:31 L5:25");
}

TEST_F(SkyTrackerTest, ASequenceSentAgainCountsAsNewWhereTheSkyLostItMeanwhile) {
    const std::string gps = "$GPGSV,1,1,02,05,10,100,30,65,20,200,25*00";
    Feed(gps);
    Feed(gps);  // the same again, at once: nothing changes
    EXPECT_TRUE(tracker.TakeChanged());
    Feed(gps);
    EXPECT_FALSE(tracker.TakeChanged());
    const Strings both = {"G5 10/100 L1:30", "R1 20/200 L1:25"};
    EXPECT_EQ(Sky(), both);
    // GLONASS's own talker gives R1's band: the latest report holds it ...
    Feed("$GLGSV,1,1,01,65,20,200,35*00");
    EXPECT_EQ(Sky().back(), "R1 20/200 L1:35");
    // ... until the GPS talker's sequence, the same as before, comes again.
    Feed(gps);
    EXPECT_EQ(Sky(), both);
    // The group lapsed and left: the same sequence brings it back.
    now += CSkyTracker::kExpiryMs + 1000;
    tracker.Expire();
    EXPECT_TRUE(Sky().empty());
    Feed(gps);
    EXPECT_EQ(Sky(), both);
}

TEST_F(SkyTrackerTest, OneSequenceOfSeveralSignalsFillsABandEach) {
    Feed("$GPGSV,2,1,03,05,06,110,19,10,24,284,34*00");
    Feed("$GPGSV,2,2,03,05,,,25,8*00");
    EXPECT_EQ(Sky(), (Strings{"G5 6/110 L1:19 L5:25", "G10 24/284 L1:34"}));
    // Another talker's sentence between two messages does not part them.
    Feed("$GPGSV,2,1,02,05,06,110,20,10,24,284,35*00");
    Feed("$GLGSV,1,1,01,65,10,100,30*00");
    Feed("$GPGSV,2,2,02,05,,,26,8*00");
    EXPECT_EQ(Sky().front(), "G5 6/110 L1:20 L5:26");
    // Two signals of one band (BeiDou's 1 and 2 are both B1I): a satellite
    // that goes from one to the other, as it was, changes nothing.
    Feed("$GBGSV,2,1,02,05,10,010,30,1*00");
    Feed("$GBGSV,2,2,02,06,20,020,31,2*00");
    EXPECT_TRUE(tracker.TakeChanged());
    Feed("$GBGSV,2,1,02,06,20,020,31,1*00");
    Feed("$GBGSV,2,2,02,05,10,010,30,2*00");
    EXPECT_FALSE(tracker.TakeChanged());
    EXPECT_EQ(Sky().back(), "C6 20/20 B1I:31");
}

TEST_F(SkyTrackerTest, AGroupNotRepeatedForMoreThanFiveSecondsLeaves) {
    Feed("$GPGSV,1,1,01,05,10,010,11*00");
    Feed("$GLGSV,1,1,01,70,10,010,22*00");
    tracker.TakeChanged();
    now += 3000;
    Feed("$GPGSV,1,1,01,05,10,010,12*00");  // GPS again, GLONASS not
    now += 2000;  // 5000 ms after the GLONASS group: a group sent every 5 s is due now
    tracker.Expire();
    EXPECT_EQ(Sky(), (Strings{"G5 10/10 L1:12", "R6 10/10 L1:22"}));
    tracker.TakeChanged();
    now += 1;
    tracker.Expire();
    EXPECT_EQ(Sky(), (Strings{"G5 10/10 L1:12"}));
    EXPECT_TRUE(tracker.TakeChanged());
    now += 3000;
    tracker.Expire();
    EXPECT_TRUE(Sky().empty());
}

// A receiver that sends its GSV every 5 or 6 s; the sky's clock is the
// receiver's, as when a log is decoded, and it moves on at each RMC, which
// here comes ahead of the GSV of its second.
TEST_F(SkyTrackerTest, AGroupSentEveryFewSecondsStaysUntilItMissesTwoOfItsRepeats) {
    struct Case {
        std::int64_t every;
        int repeats;
    };
    for (const Case c : {Case{5000, 4}, Case{6000, 4}, Case{10000, 3}}) {
        SCOPED_TRACE(c.every);
        tracker.Clear();
        Feed("$GPGSV,1,1,01,05,10,010,11*00");
        std::int64_t sent = now;
        for (int k = 0; k < c.repeats; ++k) {
            for (int second = 1; second * 1000 <= c.every; ++second) {
                now = sent + second * 1000;  // the RMC of that second
                tracker.Expire();
                // Only the first copy may lapse, once, before the receiver's
                // cycle is known, and only when it is longer than 5 s.
                if (k > 0 || c.every <= 5000) {
                    EXPECT_EQ(Sky(), (Strings{"G5 10/10 L1:11"})) << "repeat " << k << ", " << second << " s";
                }
            }
            Feed("$GPGSV,1,1,01,05,10,010,11*00");
            sent = now;
        }
        // It stops: it leaves once two of its repeats have gone by.
        now = sent + 2 * c.every;
        tracker.Expire();
        EXPECT_EQ(Sky().size(), 1u);
        now += 1;
        tracker.Expire();
        EXPECT_TRUE(Sky().empty());
        now = sent + 1;
    }
}

TEST_F(SkyTrackerTest, UsedIsTheUnionOfTheEpochsGsaRunWithAllTwelveEntries) {
    Feed("$GPGSV,3,1,12,04,10,010,30,05,10,020,30,09,10,030,30,12,10,040,30*00");
    Feed("$GPGSV,3,2,12,24,10,050,30,01,10,060,30,02,10,070,30,03,10,080,30*00");
    Feed("$GPGSV,3,3,12,06,10,090,30,07,10,100,30,08,10,110,30,10,10,120,30*00");
    Feed("$GLGSV,1,1,02,65,10,010,30,66,10,020,30*00");
    tracker.TakeChanged();
    // An empty entry does not end the list: 9, 12 and 24 are used too.
    Feed("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39");
    Feed("$GNGSA,A,3,65,,,,,,,,,,,,2.5,1.3,2.1,2*00");
    EXPECT_FALSE(tracker.TakeChanged());  // not before the run has ended
    tracker.OnOtherLine();
    EXPECT_TRUE(tracker.TakeChanged());
    std::vector<std::string> used;
    for (const SkySatellite& s : tracker.Sky().satellites) {
        if (s.used) {
            used.push_back(std::string(GnssSystemName(s.system)) + std::to_string(s.prn));
        }
    }
    EXPECT_EQ(used, (Strings{"GPS4", "GPS5", "GPS9", "GPS12", "GPS24", "GLONASS1"}));
    EXPECT_EQ(tracker.Sky().fixMode, 3);
    // The next epoch's run replaces the set.
    Feed("$GNGSA,A,2,66,,,,,,,,,,,,2.5,1.3,2.1*00");
    tracker.OnOtherLine();
    used.clear();
    for (const SkySatellite& s : tracker.Sky().satellites) {
        if (s.used) {
            used.push_back(std::string(GnssSystemName(s.system)) + std::to_string(s.prn));
        }
    }
    EXPECT_EQ(used, (Strings{"GLONASS2"}));
    EXPECT_EQ(tracker.Sky().fixMode, 2);
}

TEST_F(SkyTrackerTest, TimeAndClear) {
    tracker.OnTime("161229.48");
    tracker.OnTime("");
    EXPECT_EQ(tracker.Sky().time, "161229.48");
    EXPECT_FALSE(tracker.TakeChanged());  // the time alone is no change of the sky
    Feed("$GPGSV,1,1,01,05,10,010,11*00");
    tracker.TakeChanged();
    tracker.Clear();
    EXPECT_TRUE(tracker.TakeChanged());
    EXPECT_EQ(tracker.Sky(), GnssSky{});
    // A group begun before the clear does not finish after it.
    Feed("$GPGSV,2,1,05,01,05,060,18*00");
    tracker.Clear();
    Feed("$GPGSV,2,2,05,09,20,300,40*00");
    EXPECT_TRUE(Sky().empty());
}

// A sink that keeps what it made of each satellite relies on the tracker's
// account of what changed: at every sky handed on, over every recorded log,
// a satellite it does not name is as it was, in its place while no
// satellite came or went.
class CChangeCheckSink : public ISentenceSink {
public:
    const CSentencePipeline* pipeline = nullptr;
    std::vector<std::string> faults;
    int stayed = 0;  // skies of the same satellites in the same places
    int moved = 0;

    void UpdateSky(const GnssSky& sky) override {
        const CSkyTracker& tracker = pipeline->SkyTracker();
        ASSERT_EQ(&sky, &tracker.Sky());
        if (m_nEdition > 0) {
            Check(sky, tracker);
        }
        m_last = sky;
        m_nEdition = tracker.Edition();
    }
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo&) override {}
    void AdvanceTtff() override {}
    void AppendText(const std::u16string&) override {}
    void ShowMessage(const std::u16string&) override {}

private:
    void Check(const GnssSky& sky, const CSkyTracker& tracker) {
        const std::vector<SkySatellite>& now = sky.satellites;
        const std::vector<SkySatellite>& before = m_last.satellites;
        const std::vector<std::uint32_t>& listed = tracker.LastChanged();
        auto fault = [&](std::size_t i, const char* what) {
            faults.push_back(std::string(what) + " at " + std::to_string(i) + " of " +
                             std::to_string(now.size()) + ", time " + sky.time);
        };
        if (tracker.Edition() != m_nEdition + 1) {
            fault(0, "not the next edition");
            return;
        }
        if (tracker.LayoutEdition() < m_nEdition) {
            ++stayed;
            if (now.size() != before.size()) {
                fault(0, "the layout stayed, but not the number of satellites");
                return;
            }
            for (std::size_t i = 0; i < now.size(); ++i) {
                const bool named = std::count(listed.begin(), listed.end(), i) == 1;
                if (now[i].system != before[i].system || now[i].prn != before[i].prn) {
                    fault(i, "the layout stayed, but another satellite stands");
                } else if (now[i] != before[i] && (!named || tracker.ChangedIn(i) < m_nEdition)) {
                    fault(i, "changed but not named");
                }
            }
            return;
        }
        ++moved;
        for (std::size_t i = 0; i < now.size(); ++i) {
            const auto old = std::find_if(before.begin(), before.end(), [&](const SkySatellite& s) {
                return s.system == now[i].system && s.prn == now[i].prn;
            });
            if (old != before.end() && *old != now[i] && tracker.ChangedIn(i) < m_nEdition) {
                fault(i, "changed in a new layout but dated before");
            }
        }
    }

    GnssSky m_last;
    std::uint64_t m_nEdition = 0;  // as read at the last sky; 0 before it
};

TEST(SkyTrackerChangesTest, EverySatelliteThatChangedIsNamed) {
    std::string all;
    for (const std::filesystem::path& path : GpsLogPaths()) {
        std::ifstream in(path, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const std::string& name : GnssLogNames()) {
        std::ifstream in(kTestData / "nmea-gnss" / name, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    CChangeCheckSink sink;
    CSentencePipeline pipeline(sink);
    sink.pipeline = &pipeline;
    std::int64_t now = 0;
    pipeline.SetSkyClock([&now] { return now; });
    for (std::size_t i = 0; i < all.size(); ++i) {
        pipeline.OnByte(static_cast<std::uint8_t>(all[i]));
        now += i % 64 == 0;  // about 1 s for 64 kB, so that groups time out
    }
    EXPECT_TRUE(sink.faults.empty()) << sink.faults.size() << " faults, first: "
                                     << (sink.faults.empty() ? "" : sink.faults.front());
    EXPECT_GT(sink.stayed, 500);
    EXPECT_GT(sink.moved, 50) << sink.stayed;
}

}  // namespace
