#include <gtest/gtest.h>

#include "pages/CStatusLine.h"

namespace {

struct AgeCase {
    const char* legend;
    double seconds;
    bool gone;
    const char* text;
    bool warns;
};

class StatusLineAgeTest : public testing::TestWithParam<AgeCase> {};

TEST_P(StatusLineAgeTest, ShowsTheAgeOfTheLastSentence) {
    const AgeCase& c = GetParam();
    CStatusLine line;
    line.SetDataAge(c.seconds, c.gone);
    EXPECT_EQ(line.AgeText().toStdString(), c.text) << c.legend;
    EXPECT_EQ(line.AgeWarns(), c.warns) << c.legend;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusLineAgeTest,
    testing::Values(AgeCase{"nothing received yet", -1.0, false, "no data yet", false},
                    AgeCase{"a sentence just now", 0.24, false, "last sentence 0.2 s ago", false},
                    AgeCase{"just under the silence", 4.96, false, "last sentence 5.0 s ago", false},
                    AgeCase{"silent for 5 s", 5.0, false, "no data for 5 s", true},
                    AgeCase{"silent for long", 73.9, false, "no data for 73 s", true},
                    AgeCase{"the device vanished", 2.0, true, "device gone", true}));

TEST(StatusLineTest, FieldsShowWhatTheSettersGive) {
    CStatusLine line;
    EXPECT_EQ(line.PortText(), "closed");
    line.SetPort("COM3", true, 9600);
    EXPECT_EQ(line.PortText(), "COM3 9600 baud");
    line.SetPort("COM3", false, 9600);
    EXPECT_EQ(line.PortText(), "COM3 closed");
    line.SetRate(5.04);
    EXPECT_EQ(line.RateText(), "5.0 sentences/s");
    line.SetChecksumFailures(12);
    EXPECT_EQ(line.ChecksumText(), "12 checksum failures");
    line.SetTtff("Fixed after 38.2 s (40 RMC)");
    EXPECT_EQ(line.TtffText(), "Fixed after 38.2 s (40 RMC)");
    // A field added by name, as the receive path or the port watcher may.
    EXPECT_EQ(line.FieldText("lost"), "");
    line.SetField("lost", "0 bytes lost");
    line.SetField("lost", "3 bytes lost");
    EXPECT_EQ(line.FieldText("lost"), "3 bytes lost");
    EXPECT_EQ(line.findChildren<QLabel*>("lost").size(), 1);
}

TEST(StatusLineTest, ReceiverTextIsShownAsPlainText) {
    CStatusLine line;
    line.SetField("receiver", "<b>SiRF</b>");
    for (const QLabel* label : line.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

}  // namespace
