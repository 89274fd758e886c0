/*
 * Drives CStatusLine through its setters and checks the text and warnings it then gives. A single
 * field can be read straight after its setter, with the widget never shown. The joined line
 * depends on the width, so tests of it fill the fields, call show() and resize(), and only then
 * read ShownText(). Each test builds its own line, so nothing carries over from one test to
 * another.
 */
#include <gtest/gtest.h>

#include "pages/CStatusLine.h"

#include <QLayout>

namespace {

struct AgeCase {
    const char* legend;
    // Seconds since the last sentence; a negative value means that none has come yet, which is no
    // reason to warn.
    double seconds;
    // Outranks the age: 2.0 s alone would read as a recent sentence, but with this set the text is
    // "device gone" and the field warns.
    bool gone;
    const char* text;
    bool warns;
};

class StatusLineAgeTest : public testing::TestWithParam<AgeCase> {};

TEST_P(StatusLineAgeTest, ShowsTheAgeOfTheLastSentence) {
    const AgeCase& c = GetParam();
    CStatusLine line;
    line.SetDataAge(c.seconds, c.gone);
    // Converted to std::string so that the comparison with a const char* is by content and a
    // failure prints readable text.
    EXPECT_EQ(line.AgeText().toStdString(), c.text) << c.legend;
    EXPECT_EQ(line.AgeWarns(), c.warns) << c.legend;
}

// The rows fix the rounding and the threshold. Below 5 s the age is rounded to one decimal, so
// 4.96 reads "5.0 s" and still does not warn. From 5.0 on the field warns and the seconds are cut
// to whole ones, so 73.9 reads 73 and not 74.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusLineAgeTest,
    testing::Values(AgeCase{"nothing received yet", -1.0, false, "no data yet", false},
                    AgeCase{"a sentence just now", 0.24, false, "last sentence 0.2 s ago", false},
                    AgeCase{"just under the silence", 4.96, false, "last sentence 5.0 s ago", false},
                    AgeCase{"silent for 5 s", 5.0, false, "no data for 5 s", true},
                    AgeCase{"silent for long", 73.9, false, "no data for 73 s", true},
                    AgeCase{"the device vanished", 2.0, true, "device gone", true}));

// While the speed is searched the port field says so, and after a whole
// round in vain it warns, in full and short.
TEST(StatusLineTest, ThePortTellsASpeedSearchAndOneThatFoundNothing) {
    // The rows also fix which flag wins: a closed port hides both search flags, and foundNothing
    // counts only while searching is set, so {true, false, true} reads like any open port.
    const struct {
        bool open, searching, foundNothing;
        const char* full;
        const char* shortText;
        bool warns;
    } cases[] = {
        {true, false, false, "COM1 19200 baud", "COM1 19200", false},
        {true, true, false, "COM1 searching the speed (trying 19200)", "COM1 trying 19200", false},
        {true, true, true, "COM1 no valid sentences at any speed: nothing wired? (trying 19200)",
         "COM1 nothing valid (19200)", true},
        {true, false, true, "COM1 19200 baud", "COM1 19200", false},
        {false, true, true, "COM1 closed", "COM1 closed", false},
    };
    for (const auto& c : cases) {
        CStatusLine line;
        line.SetPort("COM1", c.open, 19200);
        line.SetSpeedSearch(c.searching, c.foundNothing);
        // The prefixes checked below end in " | ", so some other field must have text after the
        // port.
        line.SetDataAge(-1.0, false);
        line.SetRate(0.0);
        line.SetChecksumFailures(0);
        line.show();
        EXPECT_EQ(line.PortText().toStdString(), c.full);
        EXPECT_EQ(line.PortWarns(), c.warns) << c.full;
        line.resize(3000, CStatusLine::kHeight);
        EXPECT_TRUE(line.ShownText().startsWith(QString::fromUtf8(c.full) + " | "))
            << line.ShownText().toStdString();
        line.resize(480, CStatusLine::kHeight);
        // The separator is part of the check: without it "COM1 19200" would also match the full
        // form "COM1 19200 baud".
        EXPECT_TRUE(line.ShownText().startsWith(QString::fromUtf8(c.shortText) + " | "))
            << line.ShownText().toStdString();
    }
    // Searching again from a new OPEN: the warning goes.
    CStatusLine line;
    line.SetPort("COM1", true, 9600);
    line.SetSpeedSearch(true, true);
    line.SetSpeedSearch(true, false);
    EXPECT_EQ(line.PortText(), "COM1 searching the speed (trying 9600)");
    EXPECT_FALSE(line.PortWarns());
}

TEST(StatusLineTest, FieldsShowWhatTheSettersGive) {
    CStatusLine line;
    EXPECT_EQ(line.PortText(), "closed");
    line.SetPort("COM3", true, 9600);
    EXPECT_EQ(line.PortText(), "COM3 9600 baud");
    // The speed is still passed, but a closed port does not show it.
    line.SetPort("COM3", false, 9600);
    EXPECT_EQ(line.PortText(), "COM3 closed");
    line.SetRate(5.04);
    EXPECT_EQ(line.RateText(), "5.0 sentences/s");
    line.SetRate(22.0, 9.0, true);  // a receiver that sends UBX frames too
    EXPECT_EQ(line.RateText(), "22.0 sentences/s, 9.0 frames/s");
    // With the last argument false the frames part goes again; it must not linger from the call
    // before.
    line.SetRate(5.04, 0.0, false);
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
    // The label carries the field's name as its object name, so one match shows that the second
    // SetField changed the existing label and added none.
    EXPECT_EQ(line.findChildren<QLabel*>("lost").size(), 1);
}

// As the width falls the line shows the short forms, then leaves out what is
// least needed, and never runs past its width; the full text is the tooltip.
TEST(StatusLineTest, ShorterFormsAsTheWidthFallsWithTheFullTextAsTooltip) {
    CStatusLine line;
    line.SetPort("COM2", true, 9600);
    line.SetDataAge(0.94, false);
    line.SetRate(22.0);
    line.SetChecksumFailures(0);
    line.SetSince(1234, "10:55:08");
    line.SetField("lost", "3 bytes lost", "3 lost");
    line.SetTtff("Fixed after 38.2 s (40 RMC)");
    line.show();
    const QString full =
        "COM2 9600 baud | last sentence 0.9 s ago | 22.0 sentences/s | 0 checksum failures | "
        "1234 sentences since 10:55:08 | 3 bytes lost | Fixed after 38.2 s (40 RMC)";
    line.resize(3000, CStatusLine::kHeight);
    EXPECT_EQ(line.ShownText(), full);

    QString before = full;
    // Each step is compared with the one just wider, so a form that grows again as the width falls
    // is caught even if it would fit.
    for (int width = 3000; width >= 240; width -= 5) {
        line.resize(width, CStatusLine::kHeight);
        // Activates the layout at once, so that minimumSize() counts the labels as this width left
        // them, without waiting for the event loop.
        line.layout()->activate();
        const QString shown = line.ShownText();
        EXPECT_LE(line.layout()->minimumSize().width(), width) << shown.toStdString();
        EXPECT_LE(shown.size(), before.size()) << "at " << width;
        EXPECT_EQ(line.toolTip(), full);
        before = shown;
    }
    line.resize(480, CStatusLine::kHeight);
    // In the short forms 0.94 s becomes "0.9 s", 22.0 loses its decimal, and the checksum failures
    // read "0 bad".
    EXPECT_TRUE(line.ShownText().startsWith("COM2 9600 | 0.9 s | 22/s | 0 bad"))
        << line.ShownText().toStdString();
    // Narrower still: the port, the age, the rate and the failures stay.
    line.resize(300, CStatusLine::kHeight);
    EXPECT_TRUE(line.ShownText().startsWith("COM2 9600 | 0.9 s | 22/s | 0 bad"))
        << line.ShownText().toStdString();
    EXPECT_FALSE(line.ShownText().contains("since")) << line.ShownText().toStdString();
}

TEST(StatusLineTest, AClosedPortSaysWhatItIs) {
    CStatusLine line;
    line.SetPort("COM1", false, 0);
    // While the port is closed the description stands in place of "closed", and the narrow form
    // keeps only "free" of it; opening the port brings the speed back.
    line.SetPortDescription("/dev/ttyS0, UART: free");
    line.show();
    EXPECT_EQ(line.PortText(), "COM1 /dev/ttyS0, UART: free");
    line.resize(200, CStatusLine::kHeight);
    EXPECT_TRUE(line.ShownText().startsWith("COM1 free")) << line.ShownText().toStdString();
    line.SetPort("COM1", true, 4800);
    EXPECT_EQ(line.PortText(), "COM1 4800 baud");
}

TEST(StatusLineTest, ReceiverTextIsShownAsPlainText) {
    CStatusLine line;
    line.SetField("receiver", "<b>SiRF</b>");
    // A QLabel guesses the format by default and would draw <b> as bold. Every label is checked,
    // the built-in fields included.
    for (const QLabel* label : line.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

}  // namespace
