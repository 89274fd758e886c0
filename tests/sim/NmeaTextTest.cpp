/*
 * Checks the two halves of the NMEA framing against each other and against fixed examples.
 * Sentences from real logs are parsed to their body and built again, which must give the same
 * text, and a table of good and damaged lines pins down what the parser accepts.
 */
#include "sim/NmeaText.h"

#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace {

// Every sentence of two SiRF receivers' logs is what MakeSentence writes for
// its body: same checksum digits, upper case, CR LF.
TEST(NmeaText, RebuildsEverySentenceOfRealSirfLogs) {
    int checked = 0;
    for (const char* name : {"bu353s4.log", "nd-1005.log"}) {
        for (const std::string& line :
             SplitLines(ReadFile(std::string(QUENVAR_TESTDATA) + "/nmea/" + name))) {
            if (line.empty() || line[0] != '$') {
                continue;
            }
            std::string_view body;
            ASSERT_TRUE(ParseSentence(line, body)) << line;
            // The count find('*') + 3 keeps the asterisk and its two digits. Whatever line ending
            // the log had is cut off and CR LF put in its place.
            std::string expected = line.substr(0, line.find('*') + 3) + "\r\n";
            EXPECT_EQ(MakeSentence(body), expected);
            ++checked;
        }
    }
    // Without this, logs that yielded no sentences would pass without a single comparison.
    EXPECT_GT(checked, 150);
}

TEST(NmeaText, ParseSentenceFramingCases) {
    struct Case {
        const char* legend;
        const char* line;
        bool ok;
    };
    // The line ending may be CR LF, LF or missing, and the checksum in either case, but exactly
    // two digits must follow the asterisk.
    const Case cases[] = {
        {"the hot reset command", "$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n", true},
        {"line feed alone", "$PSRF104,0,0,0,96000,0,0,12,1*1F\n", true},
        {"no line ending", "$PSRF104,0,0,0,96000,0,0,12,1*1F", true},
        {"lower-case checksum", "$PSRF104,0,0,0,96000,0,0,12,1*1f\r\n", true},
        {"digits only", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n", true},
        {"wrong checksum", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*3A\r\n", false},
        {"three checksum digits", "$PSRF104,0,0,0,96000,0,0,12,1*1F0\r\n", false},
        {"blank after the checksum", "$PSRF104,0,0,0,96000,0,0,12,1*1F \r\n", false},
        {"one checksum digit", "$PSRF104,0,0,0,96000,0,0,12,1*1\r\n", false},
        {"no asterisk", "$PSRF104,0,0,0,96000,0,0,12,1\r\n", false},
        {"no dollar", "PSRF104,0,0,0,96000,0,0,12,1*1F\r\n", false},
        {"not hexadecimal", "$PSRF104,0,0,0,96000,0,0,12,1*1G\r\n", false},
    };
    for (const Case& c : cases) {
        std::string_view body;
        EXPECT_EQ(ParseSentence(c.line, body), c.ok) << c.legend;
    }
    std::string_view body;
    ASSERT_TRUE(ParseSentence("$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n", body));
    // The body excludes the dollar sign, the asterisk and the checksum, and keeps its trailing
    // empty fields.
    EXPECT_EQ(body, "GPGSA,A,1,,,,,,,,,,,,,,,");
}

}  // namespace
