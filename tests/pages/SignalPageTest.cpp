/*
 * Feeds GSA and GSV records to a signal page and checks what its twelve bars and PRN boxes hold,
 * where they stand and how they paint. The fixture creates the page on a dialog and looks up the
 * controls by id, so the tests read the widgets themselves. A GSV record fills the columns its
 * message number selects, and the GSA before it decides their colours, so the order of the two
 * calls matters. The last test works on a page that has not been created yet.
 */
#include "pages/CSignalPage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include "controls/CSignalBar.h"
#include "controls/SatelliteColour.h"
#include "controls/SignalBarArithmetic.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"
#include "tests/RecordBuilders.h"

namespace {

// qRgb sets full alpha, as pixels read from a Format_RGB32 image have, so the two compare equal as
// whole values.
QRgb Rgb(Colour c) {
    return qRgb(RedOf(c), GreenOf(c), BlueOf(c));
}

class SignalPageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_page.Create(&m_dialog));
        for (int i = 0; i < 12; ++i) {
            // Ids run on from the first column's: bars 1009 to 1020, boxes 1030 to 1041. The cast
            // gives null for a control of another class too, so the assertion below catches a
            // wrong type as well as a missing control.
            m_bar[i] = qobject_cast<CSignalBar*>(CDialogBuilder::Find(&m_page, 1009 + i));
            m_box[i] = qobject_cast<QLineEdit*>(CDialogBuilder::Find(&m_page, 1030 + i));
            ASSERT_TRUE(m_bar[i] && m_box[i]) << i;
        }
    }

    // The PRN boxes' texts and the bars' values, column by column.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (QLineEdit* box : m_box) {
            texts.push_back(box->text().toStdString());
        }
        return texts;
    }
    std::vector<int> Values() const {
        std::vector<int> values;
        for (CSignalBar* bar : m_bar) {
            values.push_back(bar->GetPos());
        }
        return values;
    }

    // Declared before the page so that it is destroyed after it: a QWidget deletes the children it
    // still has, and the page is a member, not a heap object.
    QWidget m_dialog;
    CSignalPage m_page;
    CSignalBar* m_bar[12] = {};
    QLineEdit* m_box[12] = {};
};

TEST_F(SignalPageTest, MakesTwelveBarsRangedZeroToSixtyAndReadOnlyBoxes) {
    // isHidden() tells the page's own state; isVisible() would be false anyway while the dialog is
    // not shown.
    EXPECT_TRUE(m_page.isHidden());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(m_bar[i]->GetLower(), 0);
        EXPECT_EQ(m_bar[i]->GetUpper(), 60);
        EXPECT_EQ(m_bar[i]->GetPos(), 0);
        EXPECT_TRUE(m_box[i]->isReadOnly());
        EXPECT_TRUE(m_box[i]->text().isEmpty());
    }
}

TEST_F(SignalPageTest, LaysOutTwelveColumnsFiveApart) {
    struct Case {
        int cx;
        int cy;
        int pitch;
    };
    // The pitch is (cx - 5) / 12 rounded down: 480 gives 475 / 12 = 39. The last case is too small
    // for columns: 11 / 12 = 0, so all twelve stand at x = 5 with no width.
    const Case cases[] = {{125, 100, 10}, {480, 250, 39}, {800, 410, 66}, {16, 20, 0}};
    m_dialog.show();  // a hidden page is laid out when it is shown
    m_page.show();
    for (const Case& c : cases) {
        m_page.resize(c.cx, c.cy);
        for (int i = 0; i < 12; ++i) {
            const int x = 5 + i * c.pitch;
            const int w = std::max(c.pitch - 5, 0);
            // At cy = 100 a bar is 71 high and ends at 76, four pixels above its box, which takes
            // 80 to 97. At cy = 20 the height would be -9 and is held at 0.
            EXPECT_EQ(m_bar[i]->geometry(), QRect(x, 5, w, std::max(c.cy - 29, 0)))
                << c.cx << " column " << i;
            EXPECT_EQ(m_box[i]->geometry(), QRect(x, c.cy - 20, w, 17)) << c.cx << " column " << i;
        }
    }
}

TEST_F(SignalPageTest, AGroupOfThreeShowsOnlyWhenItsLastMessageArrives) {
    m_page.UpdateGsv(Gsv(1, 3, {{1, 0, 0, 11}, {2, 0, 0, 12}, {3, 0, 0, 13}, {4, 0, 0, 14}}));
    m_page.UpdateGsv(Gsv(2, 3, {{5, 0, 0, 15}, {6, 0, 0, 16}, {7, 0, 0, 17}, {8, 0, 0, 18}}));
    EXPECT_EQ(Boxes(), std::vector<std::string>(12));
    EXPECT_EQ(Values(), std::vector<int>(12));
    // Message 3 starts at the ninth column, four columns per message. It carries two satellites,
    // so the last two columns stay empty, and PRN 120 keeps its three digits.
    m_page.UpdateGsv(Gsv(3, 3, {{9, 0, 0, 19}, {120, 0, 0, 0}}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"01", "02", "03", "04", "05", "06", "07", "08",
                                                 "09", "120", "", ""}));
    EXPECT_EQ(Values(), (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}));
}

TEST_F(SignalPageTest, GroupOfOneClearsAllColumnsAndShowsAtOnce) {
    m_page.UpdateGsv(Gsv(1, 2, {{1, 0, 0, 30}, {2, 0, 0, 30}, {3, 0, 0, 30}, {4, 0, 0, 30}}));
    m_page.UpdateGsv(Gsv(2, 2, {{5, 0, 0, 30}, {6, 0, 0, 30}}));
    // PRN 0 leaves its column empty even with an SNR of 50, and 23 stays in the third column
    // instead of moving up.
    m_page.UpdateGsv(Gsv(1, 1, {{21, 0, 0, 41}, {0, 0, 0, 50}, {23, 0, 0, 43}}));
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"21", "", "23", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(Values(), (std::vector<int>{41, 0, 43, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SignalPageTest, MoreThanTwelveInViewShowsTheFirstTwelveAtMessageThree) {
    m_page.UpdateGsv(Gsv(1, 4, {{1, 0, 0, 11}, {2, 0, 0, 12}, {3, 0, 0, 13}, {4, 0, 0, 14}}));
    m_page.UpdateGsv(Gsv(2, 4, {{5, 0, 0, 15}, {6, 0, 0, 16}, {7, 0, 0, 17}, {8, 0, 0, 18}}));
    EXPECT_EQ(Values(), std::vector<int>(12));
    // Three messages of four fill the twelve columns, so the display does not wait for message 4.
    m_page.UpdateGsv(Gsv(3, 4, {{9, 0, 0, 19}, {10, 0, 0, 20}, {11, 0, 0, 21}, {12, 0, 0, 22}}));
    EXPECT_EQ(Values(), (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
    EXPECT_EQ(Boxes()[11], "12");
}

TEST_F(SignalPageTest, LostFirstMessageKeepsThePreviousGroupsColumns) {
    m_page.UpdateGsv(Gsv(1, 2, {{1, 0, 0, 31}, {2, 0, 0, 32}, {3, 0, 0, 33}, {4, 0, 0, 34}}));
    m_page.UpdateGsv(Gsv(2, 2, {{5, 0, 0, 35}, {6, 0, 0, 36}}));
    // Message 2 writes from the fifth column. Its one satellite replaces 05 there, while 06 beside
    // it stays from the group before.
    m_page.UpdateGsv(Gsv(2, 2, {{15, 0, 0, 45}}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"01", "02", "03", "04", "15", "06", "", "", "", "",
                                                 "", ""}));
    EXPECT_EQ(Values()[4], 45);
    EXPECT_EQ(Values()[5], 36);
}

TEST_F(SignalPageTest, ColoursFollowTheLastGsaWhenTheSatelliteArrives) {
    struct Case {
        std::uint8_t fixMode;
        Colour used;
    };
    const Case cases[] = {{3, kUsedIn3dFix},
                          {2, kUsedIn2dFix},
                          {1, kUsedWithoutFix},
                          {0, kUsedWithoutFix},
                          {9, kUsedWithoutFix}};
    for (const Case& c : cases) {
        // The 0 between 12 and 17 checks that the search of the used list goes on past an empty
        // field.
        m_page.UpdateGsa(Gsa(c.fixMode, {5, 12, 0, 17}));
        m_page.UpdateGsv(Gsv(1, 1, {{5, 0, 0, 40}, {12, 0, 0, 40}, {17, 0, 0, 40}, {8, 0, 0, 40}}));
        EXPECT_EQ(m_bar[0]->m_crBar, c.used) << int(c.fixMode);
        EXPECT_EQ(m_bar[1]->m_crBar, c.used) << int(c.fixMode);
        EXPECT_EQ(m_bar[2]->m_crBar, c.used) << "17 stands behind an empty field, still used";
        EXPECT_EQ(m_bar[3]->m_crBar, kNotUsed);
    }
    // A GSA alone changes no colour: the next GSV does.
    m_page.UpdateGsa(Gsa(3, {8}));
    EXPECT_EQ(m_bar[3]->m_crBar, kNotUsed);
}

TEST_F(SignalPageTest, RecordsOutsideTheTwelveSlotsChangeNothing) {
    m_page.UpdateGsv(Gsv(1, 1, {{7, 0, 0, 27}}));
    for (std::uint8_t n : {0, 4, 200}) {
        // Only messages 1 to 3 have columns: message 4 would start at the thirteenth, and message
        // 0 before the first.
        m_page.UpdateGsv(Gsv(n, 250, {{40, 0, 0, 1}, {41, 0, 0, 1}, {42, 0, 0, 1}, {43, 0, 0, 1}}));
    }
    // An all-zero record (one that failed to decode) refreshes from the slots.
    m_page.UpdateGsv(GsvInfo{});
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"07", "", "", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(Values(), (std::vector<int>{27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SignalPageTest, ClearEmptiesEveryColumnAndTheUsedList) {
    m_page.UpdateGsa(Gsa(3, {1}));
    m_page.UpdateGsv(Gsv(1, 1, {{1, 0, 0, 40}, {2, 0, 0, 30}}));
    m_page.Clear();
    EXPECT_EQ(Boxes(), std::vector<std::string>(12));
    EXPECT_EQ(Values(), std::vector<int>(12));
    EXPECT_EQ(m_bar[0]->m_crBar, kUsedIn3dFix) << "colours stay";
    // No new GSA comes first, so a used colour here could only come from a list that outlived
    // Clear.
    m_page.UpdateGsv(Gsv(1, 1, {{1, 0, 0, 40}}));
    EXPECT_EQ(m_bar[0]->m_crBar, kNotUsed) << "the used list went with Clear";
}

TEST_F(SignalPageTest, PaintsBackgroundBarsAndBoxes) {
    m_dialog.show();
    m_page.show();
    m_page.resize(125 + 12 * 20, 130);  // pitch 30: bars 25 wide, 101 high
    m_page.UpdateGsa(Gsa(3, {3}));
    // The three SNRs are the top of the range, its middle, and one above it.
    m_page.UpdateGsv(Gsv(1, 1, {{3, 0, 0, 60}, {4, 0, 0, 30}, {5, 0, 0, 61}}));
    const QImage image = m_page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = Rgb(kSignalBackground);
    EXPECT_EQ(image.pixel(1, 1), background);
    EXPECT_EQ(image.pixel(image.width() - 1, 60), background);
    // Column 0: full green bar, its top row is band 1 of the gradient.
    const PaintRect full = BarRect(25, 101, 101);
    const std::vector<GradientBand> green =
        GradientBands(full, kUsedIn3dFix, LightenColor(kUsedIn3dFix));
    // The bar covers rows 5 to 105, so this is its bottom row, compared with the last band.
    EXPECT_EQ(image.pixel(5, 5 + 100), Rgb(green.back().colour));
    // Column 1: grey, half high; above it the background.
    const std::vector<GradientBand> grey =
        GradientBands(BarRect(25, 101, BarHeight(30, 60, 101)), kNotUsed, LightenColor(kNotUsed));
    // Column 1 starts at 5 + 30 = 35. Its bar fills about half of the 101 rows from the foot, so
    // row 100 is inside it and row 10 above it.
    EXPECT_EQ(image.pixel(35, 5 + 100), Rgb(grey.back().colour));
    EXPECT_EQ(image.pixel(35, 5 + 10), background);
    // Column 2: SNR 61 is out of range, an empty column.
    for (int y = 5; y < 106; ++y) {
        ASSERT_EQ(image.pixel(70, y), background) << y;
    }
    // An empty box shows the page's background inside its frame.
    EXPECT_EQ(image.pixel(5 + 5 * 30 + 5, 130 - 20 + 8), background);
}

// Uses no fixture, because SetUp would already have created the page. Create must still succeed
// after the early calls.
TEST(SignalPageBeforeCreate, UpdatesAndResizesAreHarmless) {
    QWidget dialog;
    CSignalPage page;
    page.resize(300, 200);
    page.UpdateGsa(GsaInfo{});
    page.UpdateGsv(GsvInfo{});
    page.Clear();
    EXPECT_TRUE(page.Create(&dialog));
}

}  // namespace
