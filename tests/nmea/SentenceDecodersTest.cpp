/*
 * Checks the GSA, GSV and RMC decoders on single lines, without the pipeline. The first tests pin
 * down field by field what a sentence yields, including empty, short, oversized and malformed
 * fields and lines with too many commas. The later ones compare results instead of listing them:
 * reals against the C library's parser, and the decoding of byte lines against that of the same
 * lines widened to 16-bit text. Their random input comes from fixed seeds, so a failure comes back
 * on the next run.
 */
#include "nmea/SentenceDecoders.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "nmea/ByteText.h"
#include "tests/nmea/RecordingSink.h"
#include "tests/nmea/XorShift.h"

namespace {

// Keeps the texts in order, so a test can tell a rejection reported once from one reported twice.
// Tests that are not about messages pass nullptr to the decoders instead.
class MessageLog : public IMessageSink {
public:
    std::vector<std::u16string> texts;
    void ShowMessage(const std::u16string& text) override { texts.push_back(text); }
};

// $GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39
TEST(ParseGsaTest, DecodesTheReferenceSentence) {
    GsaInfo gsa;
    ParseGsa(U16("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"), gsa, nullptr);
    EXPECT_EQ(gsa.mode, 'A');
    EXPECT_EQ(gsa.fixMode, 3);
    // The twelve fields keep their places: an empty one leaves a 0 and the later ones do not move
    // up, so 9 is found at index 3 and 24 at index 7.
    const std::uint8_t prn[12] = {4, 5, 0, 9, 12, 0, 0, 24, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(gsa.prn[i], prn[i]) << "prn " << i;
    }
    EXPECT_FLOAT_EQ(gsa.pdop, 2.5f);
    EXPECT_FLOAT_EQ(gsa.hdop, 1.3f);
    EXPECT_FLOAT_EQ(gsa.vdop, 2.1f);
}

TEST(ParseGsaTest, EmptySentenceLeavesEverythingZero) {
    GsaInfo gsa;
    // Gives the record something to lose. A decoder that merely skipped empty fields would leave
    // the 9 standing.
    gsa.fixMode = 9;
    ParseGsa(U16("$GPGSA,,,,,,,,,,,,,,,,,*6E\r\n"), gsa, nullptr);
    EXPECT_EQ(gsa, GsaInfo{});
}

// $GPGSV,3,3,10,22,42,067,42,24,14,311,43*73 (a last message with two satellites)
TEST(ParseGsvTest, LastMessageWithTwoSatellitesLeavesTheOtherEntriesZero) {
    GsvInfo gsv;
    ParseGsv(U16("$GPGSV,3,3,10,22,42,067,42,24,14,311,*73\r\n"), gsv, nullptr);
    EXPECT_EQ(gsv.numMessages, 3);
    EXPECT_EQ(gsv.messageNumber, 3);
    // The number of the whole group, not of this message: two messages of four come before it,
    // which leaves 10 - 8 = 2 satellites here.
    EXPECT_EQ(gsv.satellitesInView, 10);
    EXPECT_EQ(gsv.sat[0], (GsvSatellite{22, 42, 67, 42}));
    // An empty signal field: not tracked.
    EXPECT_EQ(gsv.sat[1], (GsvSatellite{24, 14, 311, 0}));
    EXPECT_EQ(gsv.sat[2], GsvSatellite{});
    EXPECT_EQ(gsv.sat[3], GsvSatellite{});
}

// Numbers are read as a signed 32-bit long and then cut to the width of their member, 8 bits for
// the number of the satellite and 16 for the rest. Nothing is rejected for its range, so 300 turns
// into 300 - 256 = 44.
TEST(ParseGsvTest, IntegersKeepTheirLowBits) {
    GsvInfo gsv;
    ParseGsv(U16("$GPGSV,1,1,04,300,70000,-1,99999999999,+7, 12,x,3*00\r\n"), gsv, nullptr);
    EXPECT_EQ(gsv.sat[0].prn, 300 & 0xFF);            // 44
    EXPECT_EQ(gsv.sat[0].elevation, 70000 & 0xFFFF);  // 4464
    EXPECT_EQ(gsv.sat[0].azimuth, 0xFFFF);            // -1
    // The text is far beyond 32 bits, so it is held at 0x7FFFFFFF first; the low 16 bits of that
    // are 65535.
    EXPECT_EQ(gsv.sat[0].snr, 0x7FFFFFFF & 0xFFFF);   // saturates as a 32-bit long
    EXPECT_EQ(gsv.sat[1].prn, 7);
    EXPECT_EQ(gsv.sat[1].elevation, 12);  // leading blank skipped
    EXPECT_EQ(gsv.sat[1].azimuth, 0);     // no digits
    EXPECT_EQ(gsv.sat[1].snr, 3);
}

// $GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,*10
TEST(ParseRmcTest, DecodesTheReferenceSentence) {
    RmcInfo rmc;
    ParseRmc(U16("$GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,*10\r\n"), rmc,
             nullptr);
    EXPECT_EQ(rmc.hour, 16);
    EXPECT_EQ(rmc.minute, 12);
    EXPECT_FLOAT_EQ(rmc.second, 29.487f);
    EXPECT_EQ(rmc.status, 'A');
    // The field is degrees and minutes run together: 3723.2475 is 37 degrees and 23.2475 minutes,
    // and the minutes divided by 60 are added to the degrees.
    EXPECT_DOUBLE_EQ(rmc.latitude, 23.2475 * (1.0 / 60.0) + 37);
    EXPECT_NEAR(rmc.latitude, 37.387458333, 1e-9);
    EXPECT_EQ(rmc.latitudeHemisphere, 'N');
    // Longitude has three digits of degrees, so 12158.3416 is 121 + 58.3416 / 60. The value stays
    // positive although the hemisphere is W: the letter is kept beside it and not turned into a
    // sign.
    EXPECT_NEAR(rmc.longitude, 121.972360, 1e-6);
    EXPECT_EQ(rmc.longitudeHemisphere, 'W');
    EXPECT_FLOAT_EQ(rmc.speed, 0.13f);
    EXPECT_FLOAT_EQ(rmc.course, 309.62f);
    EXPECT_EQ(rmc.day, 12);
    EXPECT_EQ(rmc.month, 5);
    // The two digits as sent, without a century.
    EXPECT_EQ(rmc.year, 98);
    EXPECT_EQ(rmc.variation, 0);
    EXPECT_EQ(rmc.variationDirection, 0);
    // The sentence ends before this field, and a missing field reads like an empty one.
    EXPECT_EQ(rmc.modeIndicator, 0);
}

TEST(ParseRmcTest, NoFixSentenceHasNoPosition) {
    RmcInfo rmc;
    ParseRmc(U16("$GPRMC,235947.000,V,,,,,,,,,,N*00\r\n"), rmc, nullptr);
    EXPECT_EQ(rmc.status, 'V');
    EXPECT_EQ(rmc.latitude, 0.0);
    EXPECT_EQ(rmc.longitude, 0.0);
    // A latitude and longitude of 0.0 are also a real position, so it is the hemispheres, 0
    // instead of a letter, that show that none was sent.
    EXPECT_EQ(rmc.latitudeHemisphere, 0);
    EXPECT_EQ(rmc.longitudeHemisphere, 0);
    // The time is taken although the status is V.
    EXPECT_EQ(rmc.hour, 23);
    EXPECT_EQ(rmc.modeIndicator, 'N');
}

struct RmcFieldCase {
    const char* name;
    const char* line;
    // The whole record, so a case also proves that a bad field leaves its neighbours alone.
    RmcInfo expected;
};

// Starts from a zeroed record, so a case names just the members it expects to be set.
RmcInfo Rmc(std::function<void(RmcInfo&)> fill) {
    RmcInfo r;
    fill(r);
    return r;
}

// A field that is too short or too long for its kind is treated as absent, and reading goes on
// with the next one. That is why "480" leaves the latitude at 0 while the N behind it is still
// stored.
TEST(ParseRmcTest, ShortAndMalformedFields) {
    const RmcFieldCase cases[] = {
        {"time of four characters leaves the time zero", "$GPRMC,1612,A,,,,,,,,,*00",
         Rmc([](RmcInfo& r) { r.status = 'A'; })},
        {"date of four characters leaves the date zero", "$GPRMC,,,,,,,,,1205,,*00", RmcInfo{}},
        {"time reading stops at the first item that does not match", "$GPRMC,16xx29.5,,,,,,,,,,*00",
         Rmc([](RmcInfo& r) { r.hour = 16; })},
        {"hemisphere of two characters is ignored", "$GPRMC,,,4807.038,NN,01131.000,E,,,,,*00",
         Rmc([](RmcInfo& r) {
             // Multiplies by 1.0 / 60.0 rather than dividing by 60, because the records are
             // compared with == and the two ways may differ in the last bit.
             r.latitude = 7.038 * (1.0 / 60.0) + 48;
             // Three digits of degrees here: 01131.000 is 11 degrees and 31 minutes.
             r.longitude = 31.0 * (1.0 / 60.0) + 11;
             r.longitudeHemisphere = 'E';
         })},
        {"latitude of three characters is not read", "$GPRMC,,,480,N,,,,,,,*00",
         Rmc([](RmcInfo& r) { r.latitudeHemisphere = 'N'; })},
        {"longitude needs five characters", "$GPRMC,,,,,0113,E,,,,,*00",
         Rmc([](RmcInfo& r) { r.longitudeHemisphere = 'E'; })},
        {"variation kept only when one character", "$GPRMC,,,,,,,,,,3.1,W,A*00",
         Rmc([](RmcInfo& r) {
             // The variation itself, "3.1", has three characters and stays 0; the direction after
             // it is one character and is kept.
             r.variationDirection = 'W';
             r.modeIndicator = 'A';
         })},
        {"year keeps its low eight bits", "$GPRMC,,,,,,,,,010203,,*00", Rmc([](RmcInfo& r) {
             r.day = 1;
             r.month = 2;
             r.year = 3;
         })},
        {"degrees read with their sign within the width", "$GPRMC,,,-130.0,S,,,,,,,*00",
         Rmc([](RmcInfo& r) {
             // The degrees are the first two characters, "-1", and the minutes the rest, "30.0".
             // The sign does not reach the minutes, so the result is -1 + 0.5 = -0.5 and not -1.5.
             r.latitude = 30.0 * (1.0 / 60.0) - 1;
             r.latitudeHemisphere = 'S';
         })},
    };
    for (const RmcFieldCase& c : cases) {
        RmcInfo rmc;
        ParseRmc(U16(c.line), rmc, nullptr);
        EXPECT_EQ(rmc, c.expected) << c.name;
    }
}

// Leading blanks are skipped in reading but count towards the limit, so they push the digits up to
// the edge and over it without changing the number itself.
TEST(ConversionTest, RealFieldsReadOnlyTheirFirst79Characters) {
    struct Case {
        std::string field;
        float expected;
    } cases[] = {
        {std::string(78, ' ') + "12", 1.0f},  // 80 characters: the "2" is cut off
        {std::string(79, ' ') + "5", 0.0f},   // the digit is the 80th character
        {std::string(77, ' ') + "12", 12.0f},
    };
    for (const Case& c : cases) {
        RmcInfo rmc;
        // Eight commas after the header make this the course field, which is read as a plain real.
        ParseRmc(U16("$GPRMC,,,,,,,," + c.field + ",,,*00"), rmc, nullptr);
        EXPECT_FLOAT_EQ(rmc.course, c.expected) << c.field.size() << " characters";
    }
}

// Reading stops at the first character that cannot continue a decimal number and keeps what it
// has: "0x10" gives 0, "7..1" gives 7, and an exponent without digits is dropped, so "1.5e" gives
// 1.5. The words inf and nan, which strtod would accept, count as no number, but a value too large
// still becomes infinity.
TEST(ConversionTest, RealsAreDecimalWhateverTheText) {
    struct Case {
        const char* field;
        float expected;
    } cases[] = {
        {"2.5", 2.5f},  {" -1.25", -1.25f}, {"+.5", 0.5f},  {"1.5e2", 150.0f},
        {"1.5e", 1.5f}, {"0x10", 0.0f},     {"inf", 0.0f},  {"nan", 0.0f},
        {".", 0.0f},    {"", 0.0f},         {"7..1", 7.0f}, {"1e999", INFINITY},
    };
    for (const Case& c : cases) {
        GsaInfo gsa;
        ParseGsa(U16(std::string("$GPGSA,A,3,,,,,,,,,,,,,") + c.field + ",,*00"), gsa, nullptr);
        EXPECT_FLOAT_EQ(gsa.pdop, c.expected) << '"' << c.field << '"';
    }
}

TEST(SplitTest, TwentiethCommaRejectsTheLineOnce) {
    MessageLog log;
    // 19 commas: a full GSV message with four satellites is decoded.
    const std::u16string full =
        U16("$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,*7F\r\n");
    // The same record goes into both calls below, so the second one meets the satellites of the
    // first.
    GsvInfo gsv;
    ParseGsv(full, gsv, &log);
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(gsv.sat[3], (GsvSatellite{7, 11, 50, 0}));

    // A GSV may have a 21st field (the signal ID of NMEA 4.10): one comma
    // more than that rejects it.
    const std::u16string extra =
        U16("$GPGSV,3,1,12,01,05,060,18,02,17,259,43,04,56,287,28,07,11,050,,9,9*7F\r\n");
    // The line has 21 commas, one above the 20 of a GSV with four blocks and a signal ID.
    ParseGsv(extra, gsv, &log);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], u"[Error] : " + extra);
    // A rejected line leaves an empty record, not the satellites decoded before.
    EXPECT_EQ(gsv, GsvInfo{});

    // Commas after the "*" do not count.
    RmcInfo rmc;
    ParseRmc(U16("$GPRMC,1,A*,,,,,,,,,,,,,,,,,,,,,,\r\n"), rmc, &log);
    // Still the one message from the GSV: this RMC added none.
    EXPECT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(rmc.status, 'A');
}

// The last field normally ends at the '*'. Without one it runs to the end of the text, and a
// member that takes a single character then refuses the longer field.
TEST(SplitTest, LineWithoutStarPutsItsEndingIntoTheLastField) {
    RmcInfo rmc;
    ParseRmc(U16("$GPRMC,,,,,,,,,,,,A\r\n"), rmc, nullptr);
    EXPECT_EQ(rmc.modeIndicator, 0);  // "A\r\n" is three characters
    ParseRmc(U16("$GPRMC,,,,,,,,,,,,A"), rmc, nullptr);
    EXPECT_EQ(rmc.modeIndicator, 'A');
}

// The digit is taken by its position, without splitting the line: "$GPGSV," fills 0 to 6, the
// total stands at 7, a comma at 8 and the message number at 9. Anything else in that place, or a
// line that ends before it, gives 0.
TEST(GetGsvMessageNumberTest, DigitAtPositionNine) {
    EXPECT_EQ(GetGsvMessageNumber(U16("$GPGSV,3,2,12,...")), 2);
    EXPECT_EQ(GetGsvMessageNumber(U16("$GPGSV,3,")), 0);       // 9 characters
    EXPECT_EQ(GetGsvMessageNumber(U16("$GPGSV,3,x,12")), 0);   // not a digit
    EXPECT_EQ(GetGsvMessageNumber(U16("$GPGSV,13,2,12")), 0);  // two-digit total: a comma there
    EXPECT_EQ(GetGsvMessageNumber(U16("$GPGSV,3,-,1")), 0);
}

}  // namespace

namespace {

// The decoders read reals without the C library's locale-dependent parser;
// whatever the text, the value must be the one that parser gives in the C locale.
TEST(ConversionTest, RealsMatchTheCLibrary) {
    // strtod follows the locale of the process, which may use a decimal comma; strtod_l with this
    // one always expects a point.
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    XorShift next{88172645463325252ull};
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        if (next() % 4 == 0) {
            text += next() % 2 ? "-" : "+";
        }
        // May be 0, so texts such as ".5", "-" or nothing at all come up too; there both sides
        // have to give 0.
        const int whole = static_cast<int>(next() % 12);
        for (int i = 0; i < whole; ++i) {
            text += static_cast<char>('0' + next() % 10);
        }
        if (next() % 3) {
            text += '.';
            // Up to 24 digits, more than a double can hold, so rounding is tested as well. The
            // longest text has 1 + 11 + 1 + 24 + 4 = 41 characters and stays clear of the limit of
            // 79.
            const int fraction = static_cast<int>(next() % 25);
            for (int i = 0; i < fraction; ++i) {
                text += static_cast<char>('0' + next() % 10);
            }
        }
        if (next() % 10 == 0) {
            // Exponents from -40 to 39, which reach past both ends of the range of a float. The
            // cast comes before the subtraction so that it can go below zero.
            text += "e" + std::to_string(static_cast<int>(next() % 80) - 40);
        }
        GsaInfo gsa;
        ParseGsa(U16("$GPGSA,A,3,,,,,,,,,,,,," + text + ",,*00"), gsa, nullptr);
        // Rounded to double and then to float, and compared exactly below: a decoder that rounded
        // straight to float could differ in the last bit.
        const float expected = static_cast<float>(strtod_l(text.c_str(), nullptr, c));
        ASSERT_EQ(gsa.pdop, expected) << '"' << text << '"';
    }
    freelocale(c);
}

}  // namespace

namespace {

// Each decoder on a line as bytes, as the framing keeps it, against the same
// decoder on the line widened to 16-bit text: records, result and message.
void ExpectBytesReadAsText(const std::string& bytes) {
    const std::u16string text = WidenBytes(bytes);
    // Adds the line to the report of a failure in this function, which would otherwise show just
    // the differing values.
    SCOPED_TRACE("line \"" + bytes + "\"");
    MessageLog fromBytes;
    MessageLog fromText;

    // Every decoder gets the line whatever its header says, so a GSV line also tests the field
    // reading of GSA and RMC.
    GsaInfo gsaBytes, gsaText;
    GnssGsaInfo gnssGsaBytes, gnssGsaText;
    EXPECT_EQ(DecodeGsa(std::string_view(bytes), gsaBytes, gnssGsaBytes, &fromBytes),
              DecodeGsa(std::u16string_view(text), gsaText, gnssGsaText, &fromText));
    EXPECT_EQ(gsaBytes, gsaText);
    EXPECT_EQ(gnssGsaBytes, gnssGsaText);

    GsvInfo gsvBytes, gsvText;
    GnssGsvInfo gnssGsvBytes, gnssGsvText;
    EXPECT_EQ(DecodeGsv(std::string_view(bytes), &gsvBytes, gnssGsvBytes, &fromBytes),
              DecodeGsv(std::u16string_view(text), &gsvText, gnssGsvText, &fromText));
    EXPECT_EQ(gsvBytes, gsvText);
    EXPECT_EQ(gnssGsvBytes, gnssGsvText);

    RmcInfo rmcBytes, rmcText;
    GnssRmcInfo gnssRmcBytes, gnssRmcText;
    EXPECT_EQ(DecodeRmc(std::string_view(bytes), rmcBytes, gnssRmcBytes, &fromBytes),
              DecodeRmc(std::u16string_view(text), rmcText, gnssRmcText, &fromText));
    EXPECT_EQ(rmcBytes, rmcText);
    EXPECT_EQ(gnssRmcBytes, gnssRmcText);

    EXPECT_EQ(CheckGsvFields(std::string_view(bytes), &fromBytes),
              CheckGsvFields(std::u16string_view(text), &fromText));
    EXPECT_EQ(GetGsvMessageNumber(std::string_view(bytes)),
              GetGsvMessageNumber(std::u16string_view(text)));
    // The two logs ran through the same sequence of calls, so this finds a message that one side
    // lacks, words differently or gives in another order.
    EXPECT_EQ(fromBytes.texts, fromText.texts);
}

// Some literals are split, as in "\xB5" "1", because a hex escape would take the digit after it as
// its own.
TEST(ByteDecodersTest, ReadBytesAsTheyReadText) {
    // Integer fields around the eight digits read at once: eight and nine
    // digits, past a 32-bit long, signs, blanks, a byte above 0x7F, a field
    // near the line's end (fewer than eight bytes left), lines shorter than
    // a block of sixteen and commas on the blocks' edges.
    const std::string cases[] = {
        "$GPGSV,3,1,12,01,05,040,,02,17,307,32,03,08,208,20,08,55,166,40*7E\r\n",
        "$GPGSV,1,1,04,12345678,99999999,00000000,1,123456789,2147483648,-5,+7*00\r\n",
        "$GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.5,0.9,1.2,1*33\r\n",
        "$GPGSA,A,3, 4,5 ,-6,+7,0x9,\xB5" "1,1\xFF,,,,,,2.5e1,1.3E-1,.5*00\r\n",
        "$GPRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*6A\r\n",
        "$GPRMC,1,A,4,N,5,E,1e400,-0,9,,,*00\r\n",
        "$GPRMC,123519,A,4807.038,N,01131.000,E,,,230394,,,A,V*00",
        "$GPGSV,1,1,1,1,1,1,1*00\n",
        "$GPGSV,2,2,05,7",
        "$G,1,2,3,4*00\r\n",
        "$GPGSV,,,,,,,,,,,,,,,,,,,,,,,,,,,*00\r\n",
        ",,,,,,,,,,,,,,,,,,,,",
        "$GPGSA,1,234567890123456,7*1\r\n",
        // The bytes right after '9' and before '0' are no digits, wherever
        // they stand in a field read eight bytes at a time.
        "$GPGSV,1:,:5,12:4,/1,0/,9999999:,:0000000,12345/78,1;,1?*00\r\n",
        "$GNGSA,A,3,0:,:,1/,/,09,\xB0\xB9,\xBA" "1,,,,,,1.5,0.9,1.2,:*00\r\n",
        "*,1,2,3\r\n",
        "",
    };
    for (const std::string& line : cases) {
        ExpectBytesReadAsText(line);
    }
}

TEST(ByteDecodersTest, ReadRandomBytesAsTheyReadText) {
    // Lines of digits, separators and stray bytes of every kind: every byte
    // from 0x21 to 0x3F (the separators, the digits and the bytes right
    // before and after them), blanks and line ends, letters, and the digits'
    // bytes with the high bit set.
    std::string alphabet = "0123456789012345678901234567890123456789,,,,,,,,..*+- \t\r\nAEeV";
    // Adds the digits and the comma once more; they are repeated in the alphabet above so that
    // long runs of digits and many short fields are likely.
    for (int b = 0x21; b <= 0x3F; ++b) {
        alphabet += static_cast<char>(b);
    }
    for (const int b : {0x80, 0xAF, 0xB0, 0xB9, 0xBA, 0xFF}) {
        alphabet += static_cast<char>(b);
    }
    XorShift next{0x9E3779B97F4A7C15ull};
    for (int n = 0; n < 20000; ++n) {
        // The three headers take turns, so each kind gets about a third of the lines.
        std::string line = n % 3 == 0 ? "$GPGSV," : n % 3 == 1 ? "$GNGSA," : "$GPRMC,";
        const int length = static_cast<int>(next() % 90);
        for (int i = 0; i < length; ++i) {
            line += alphabet[next() % alphabet.size()];
        }
        ExpectBytesReadAsText(line);
        // The checks in the helper do not stop the test, so without this one fault could be
        // reported for thousands of lines.
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
