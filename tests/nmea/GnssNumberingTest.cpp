/*
 * Checks, with tables of cases, how a satellite number in an NMEA sentence becomes a constellation
 * and a PRN. The steps are tested apart but build on one another: TalkerOf reads the two talker
 * letters, NumberingOf picks a numbering from the talker and the system ID, and IdentifySatellite
 * applies that numbering to the number. BandName works beside them and names the band from a
 * constellation and a signal ID. The tests share no state, so they can run in any order.
 */
#include "nmea/GnssNumbering.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using N = GnssNumbering;
using S = GnssSystem;

TEST(GnssNumberingTest, EveryRangeWithItsEdges) {
    // The same number means different satellites under different numberings: 1 is GPS 1 in kRanges
    // and Galileo 1 in kGalileo. Many rows sit at the ends of a range, where an offset that is one
    // out shows up: 33 becomes SBAS 120 by adding 87, and 65 becomes GLONASS 1 by taking off 64.
    struct Case {
        N numbering;
        int number;
        // An expected nullopt means that the numbering has no satellite for this number, as for 97
        // in kRanges, just past the last GLONASS number.
        std::optional<SatelliteId> expected;
    } cases[] = {
        // The NMEA ranges ($GP, $GN without a system ID, system ID 1).
        {N::kRanges, 0, std::nullopt},
        {N::kRanges, 1, SatelliteId{S::kGps, 1}},
        {N::kRanges, 32, SatelliteId{S::kGps, 32}},
        {N::kRanges, 33, SatelliteId{S::kSbas, 120}},
        {N::kRanges, 44, SatelliteId{S::kSbas, 131}},
        {N::kRanges, 64, SatelliteId{S::kSbas, 151}},
        {N::kRanges, 65, SatelliteId{S::kGlonass, 1}},
        {N::kRanges, 96, SatelliteId{S::kGlonass, 32}},
        {N::kRanges, 97, std::nullopt},
        {N::kRanges, 120, SatelliteId{S::kSbas, 120}},
        {N::kRanges, 158, SatelliteId{S::kSbas, 158}},
        {N::kRanges, 193, SatelliteId{S::kQzss, 1}},
        {N::kRanges, 200, SatelliteId{S::kQzss, 8}},
        {N::kRanges, 201, SatelliteId{S::kBeiDou, 1}},
        {N::kRanges, 263, SatelliteId{S::kBeiDou, 63}},
        {N::kRanges, 301, SatelliteId{S::kGalileo, 1}},
        {N::kRanges, 336, SatelliteId{S::kGalileo, 36}},
        {N::kRanges, 401, SatelliteId{S::kBeiDou, 1}},
        {N::kRanges, 463, SatelliteId{S::kBeiDou, 63}},
        {N::kRanges, 464, std::nullopt},
        // GLONASS.
        {N::kGlonass, 65, SatelliteId{S::kGlonass, 1}},
        {N::kGlonass, 88, SatelliteId{S::kGlonass, 24}},
        {N::kGlonass, 1, SatelliteId{S::kGlonass, 1}},
        {N::kGlonass, 24, SatelliteId{S::kGlonass, 24}},
        {N::kGlonass, 40, std::nullopt},
        // Galileo.
        {N::kGalileo, 1, SatelliteId{S::kGalileo, 1}},
        {N::kGalileo, 36, SatelliteId{S::kGalileo, 36}},
        {N::kGalileo, 101, SatelliteId{S::kGalileo, 1}},
        {N::kGalileo, 136, SatelliteId{S::kGalileo, 36}},
        {N::kGalileo, 305, SatelliteId{S::kGalileo, 5}},
        {N::kGalileo, 37, std::nullopt},
        // BeiDou: 1-32 are BeiDou here, not GPS.
        {N::kBeiDou, 1, SatelliteId{S::kBeiDou, 1}},
        {N::kBeiDou, 63, SatelliteId{S::kBeiDou, 63}},
        {N::kBeiDou, 201, SatelliteId{S::kBeiDou, 1}},
        {N::kBeiDou, 437, SatelliteId{S::kBeiDou, 37}},
        {N::kBeiDou, 64, std::nullopt},
        // QZSS.
        {N::kQzss, 1, SatelliteId{S::kQzss, 1}},
        {N::kQzss, 10, SatelliteId{S::kQzss, 10}},
        {N::kQzss, 193, SatelliteId{S::kQzss, 1}},
        {N::kQzss, 202, SatelliteId{S::kQzss, 10}},
        {N::kQzss, 11, std::nullopt},
        // NavIC.
        {N::kNavIc, 1, SatelliteId{S::kNavIc, 1}},
        {N::kNavIc, 14, SatelliteId{S::kNavIc, 14}},
        {N::kNavIc, 15, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<SatelliteId> id = IdentifySatellite(c.numbering, c.number);
        EXPECT_EQ(id.has_value(), c.expected.has_value())
            << static_cast<int>(c.numbering) << " " << c.number;
        // Whether there is a result was compared above. That check does not stop the test, so a
        // mismatch must not lead to reading an empty optional here.
        if (id && c.expected) {
            EXPECT_EQ(*id, *c.expected) << static_cast<int>(c.numbering) << " " << c.number
                                        << " gave " << GnssSystemName(id->system) << " "
                                        << id->prn;
        }
    }
}

TEST(GnssNumberingTest, TalkersAndSystemIds) {
    struct Case {
        const char* talker;
        std::optional<GnssTalker> expected;
        N numbering;  // without a system ID
    } cases[] = {
        {"GP", GnssTalker::kGps, N::kRanges},      {"GN", GnssTalker::kCombined, N::kRanges},
        {"GL", GnssTalker::kGlonass, N::kGlonass}, {"GA", GnssTalker::kGalileo, N::kGalileo},
        {"GB", GnssTalker::kBeiDou, N::kBeiDou},   {"BD", GnssTalker::kBeiDou, N::kBeiDou},
        {"GQ", GnssTalker::kQzss, N::kQzss},       {"GI", GnssTalker::kNavIc, N::kNavIc},
        {"PQ", std::nullopt, N::kRanges},          {"QZ", GnssTalker::kQzss, N::kQzss},
        {"gp", std::nullopt, N::kRanges},
    };
    for (const Case& c : cases) {
        const std::optional<GnssTalker> t = TalkerOf(c.talker[0], c.talker[1]);
        EXPECT_EQ(t, c.expected) << c.talker;
        if (t) {
            // System ID 0 stands for none, so the talker alone decides. Letters are matched by
            // case: gp gives no talker, and such rows skip this check.
            EXPECT_EQ(NumberingOf(*t, 0), c.numbering) << c.talker;
        }
    }
    // A GSA's system ID overrides the talker; an unknown one leaves it.
    const N bySystemId[] = {N::kRanges, N::kGlonass, N::kGalileo, N::kBeiDou, N::kQzss, N::kNavIc};
    for (int id = 1; id <= 6; ++id) {
        EXPECT_EQ(NumberingOf(GnssTalker::kCombined, id), bySystemId[id - 1]) << id;
        // Even GP, which names a single constellation, gives way to the system ID.
        EXPECT_EQ(NumberingOf(GnssTalker::kGps, id), bySystemId[id - 1]) << id;
    }
    EXPECT_EQ(NumberingOf(GnssTalker::kGlonass, 0), N::kGlonass);
    // 9 is outside the IDs 1 to 6 above, so the talker's own numbering is the answer.
    EXPECT_EQ(NumberingOf(GnssTalker::kGalileo, 9), N::kGalileo);
}

TEST(GnssNumberingTest, BandsOfTheSignalIds) {
    // GPS gives L1 for -1 and 0 as well as for 1. An ID with no band name is shown as a hex digit,
    // so 13 reads signal D, while -2 and 16 do not fit one such digit and give a question mark.
    struct Case {
        S system;
        int signalId;
        const char* band;
    } cases[] = {
        {S::kGps, -1, "L1"},      {S::kGps, 0, "L1"},       {S::kGps, 1, "L1"},
        {S::kGps, 6, "L2"},       {S::kGps, 8, "L5"},       {S::kSbas, 1, "L1"},
        {S::kGlonass, 1, "L1"},   {S::kGlonass, 3, "L2"},   {S::kGalileo, -1, "E1"},
        {S::kGalileo, 1, "E5a"},  {S::kGalileo, 2, "E5b"},  {S::kGalileo, 7, "E1"},
        {S::kBeiDou, 1, "B1I"},   {S::kBeiDou, 3, "B1C"},   {S::kBeiDou, 5, "B2a"},
        {S::kBeiDou, 11, "B2I"},  {S::kQzss, 1, "L1"},      {S::kQzss, 9, "L6"},
        {S::kNavIc, 1, "L5"},     {S::kNavIc, 2, "S"},      {S::kGps, 13, "signal D"},
        {S::kGlonass, 5, "signal 5"}, {S::kGps, -2, "?"},   {S::kGps, 16, "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BandName(c.system, c.signalId), c.band)
            << GnssSystemName(c.system) << " " << c.signalId;
    }
}

}  // namespace
