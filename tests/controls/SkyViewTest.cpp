#include "controls/CSkyView.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "PaintCounter.h"
#include "controls/SatelliteColour.h"
#include "controls/SkyViewArithmetic.h"
#include "tests/RecordBuilders.h"

namespace {

QImage Render(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(Colour c) {
    return qRgb(RedOf(c), GreenOf(c), BlueOf(c));
}

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// Whether a white pixel lies within one pixel of (x, y) along the row.
bool WhiteNear(const QImage& image, int x, int y) {
    for (int dx = -1; dx <= 1; ++dx) {
        if (x + dx >= 0 && x + dx < image.width() && image.pixel(x + dx, y) == kWhite) {
            return true;
        }
    }
    return false;
}

TEST(SkyView, EmptyPlotIsBlackWithWhiteRingsAndDiameters) {
    CSkyView view;
    view.resize(240, 240);
    const QImage image = Render(view);
    // Row 110: the three rings cross it at centre - sqrt(r^2 - 10^2) on the
    // left, the 30 and 60 degree diameters at about 103 and 114.
    const double centre = 119.5;
    for (double radius : {119.5, 79.5, 39.5}) {
        const int x =
            static_cast<int>(std::lround(centre - std::sqrt(radius * radius - 9.5 * 9.5)));
        EXPECT_TRUE(WhiteNear(image, x, 110)) << "ring of radius " << radius;
    }
    EXPECT_TRUE(WhiteNear(image, 103, 110));
    EXPECT_TRUE(WhiteNear(image, 114, 110));
    for (int x : {20, 60, 92}) {
        EXPECT_EQ(image.pixel(x, 110), kBlack) << x;
    }
    // The horizontal and vertical diameters, and nothing but black and white.
    EXPECT_EQ(image.pixel(60, 120), kWhite);
    EXPECT_EQ(image.pixel(120, 60), kWhite);
    EXPECT_EQ(image.pixel(0, 0), kBlack);
    EXPECT_EQ(image.pixel(239, 239), kBlack);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 240; ++x) {
            const QRgb p = image.pixel(x, y);
            ASSERT_TRUE(p == kBlack || p == kWhite) << x << "," << y;
        }
    }
}

TEST(SkyView, WideAreaCentresThePlotSquare) {
    CSkyView view;
    view.resize(320, 200);
    const QImage image = Render(view);
    EXPECT_EQ(image.pixel(30, 100), kBlack);   // left of the plot square
    EXPECT_EQ(image.pixel(290, 100), kBlack);  // right of it
    EXPECT_TRUE(WhiteNear(image, 60, 99));     // outer ring, left
    EXPECT_TRUE(WhiteNear(image, 259, 99));    // outer ring, right
}

TEST(SkyView, DiscsTakeTheColourFixedWhenStored) {
    CSkyView view;
    view.resize(240, 240);
    view.UpdateGsa(Gsa(3, {7, 12, 0, 22}));
    view.UpdateGsv(Gsv(1, 2, {{7, 45, 90, 40}, {12, 0, 180, 30}, {22, 60, 45, 20}}));
    view.UpdateGsa(Gsa(2, {9, 22}));  // too late for the entries above
    view.UpdateGsv(Gsv(2, 2, {{9, 30, 270, 20}, {22, 10, 315, 20}}));
    struct Expect {
        PaintPoint centre;
        Colour colour;
    };
    const Expect expected[] = {
        {{180, 120}, kUsedIn3dFix},  // 7
        {{120, 239}, kUsedIn3dFix},  // 12
        {{148, 92}, kUsedIn3dFix},   // 22 stands behind an empty field, still used
        {{41, 120}, kUsedIn2dFix},   // 9
        {{45, 45}, kUsedIn2dFix},    // 22 again, now used
    };
    const QImage image = Render(view);
    for (const Expect& e : expected) {
        // Above and below the number, inside the disc.
        EXPECT_EQ(image.pixel(e.centre.x, e.centre.y - 7), Rgb(e.colour)) << e.centre.x;
        if (e.centre.y + 7 < 240) {
            EXPECT_EQ(image.pixel(e.centre.x, e.centre.y + 7), Rgb(e.colour)) << e.centre.x;
        }
        // The number in white near the centre.
        bool white = false;
        for (int y = e.centre.y - 3; y <= e.centre.y + 3; ++y) {
            for (int x = e.centre.x - 6; x <= e.centre.x + 6; ++x) {
                white = white || image.pixel(x, y) == kWhite;
            }
        }
        EXPECT_TRUE(white) << e.centre.x;
        // Just outside the disc the field is black again.
        EXPECT_EQ(image.pixel(e.centre.x + 13, e.centre.y - 5), kBlack) << e.centre.x;
    }
}

TEST(SkyView, MessageOneEmptiesTheTable) {
    CSkyView view;
    view.UpdateGsv(Gsv(1, 3, {{1, 10, 10, 0}, {2, 20, 20, 0}, {3, 30, 30, 0}, {4, 40, 40, 0}}));
    view.UpdateGsv(Gsv(2, 3, {{5, 1, 1, 0}, {6, 1, 1, 0}, {7, 1, 1, 0}, {8, 1, 1, 0}}));
    view.UpdateGsv(Gsv(3, 3, {{9, 1, 1, 0}, {10, 1, 1, 0}, {11, 1, 1, 0}, {12, 5, 6, 0}}));
    EXPECT_EQ(view.Entries()[11], (SkyViewEntry{12, 5, 6, kNotUsed}));
    // A group of two after one of three: entries 8 to 11 stay empty.
    view.UpdateGsv(Gsv(1, 2, {{21, 1, 1, 0}}));
    view.UpdateGsv(Gsv(2, 2, {{25, 1, 1, 0}, {0, 9, 9, 0}, {27, 1, 1, 0}}));
    const auto entries = view.Entries();
    EXPECT_EQ(entries[0].prn, 21);
    EXPECT_EQ(entries[1].prn, 0);
    EXPECT_EQ(entries[4].prn, 25);
    EXPECT_EQ(entries[5], SkyViewEntry{});  // PRN 0 leaves its entry alone
    EXPECT_EQ(entries[6].prn, 27);
    for (int k = 8; k < 12; ++k) {
        EXPECT_EQ(entries[k], SkyViewEntry{}) << k;
    }
}

TEST(SkyView, RepaintsOnTheLastMessageOfAGroupAndOnClear) {
    CSkyView view;
    view.resize(100, 100);
    PaintCounter counter(view);
    counter.Paints();
    view.UpdateGsa(Gsa(3, {1}));
    view.UpdateGsv(Gsv(1, 3, {{1, 10, 10, 0}}));
    view.UpdateGsv(Gsv(2, 3, {{5, 10, 10, 0}}));
    EXPECT_EQ(counter.Paints(), 0);
    view.UpdateGsv(Gsv(3, 3, {{9, 10, 10, 0}}));
    EXPECT_EQ(counter.Paints(), 1);
    // More than twelve in view: message 4 has no slots and never arrives, so
    // message 3 shows the group.
    view.UpdateGsv(Gsv(1, 4, {{1, 10, 10, 0}}));
    view.UpdateGsv(Gsv(2, 4, {{1, 10, 10, 0}}));
    EXPECT_EQ(counter.Paints(), 0);
    view.UpdateGsv(Gsv(3, 4, {{1, 10, 10, 0}}));
    EXPECT_EQ(counter.Paints(), 1);
    view.UpdateGsv(Gsv(2, 2, {{1, 10, 10, 0}}));
    EXPECT_EQ(counter.Paints(), 1);
    view.UpdateGsv(Gsv(2, 3, {{1, 10, 10, 0}}));
    EXPECT_EQ(counter.Paints(), 0);
    // A record that failed to decode is all zero: 0 of 0 is a last message.
    view.UpdateGsv(GsvInfo{});
    EXPECT_EQ(counter.Paints(), 1);
    view.Clear();
    EXPECT_EQ(counter.Paints(), 1);
}

TEST(SkyView, MessagesOutsideOneToThreeStoreNothing) {
    CSkyView view;
    view.UpdateGsv(Gsv(1, 1, {{3, 1, 1, 0}}));
    for (std::uint8_t n : {0, 4, 5, 255}) {
        view.UpdateGsv(Gsv(n, 9, {{40, 1, 1, 0}, {41, 1, 1, 0}, {42, 1, 1, 0}, {43, 1, 1, 0}}));
    }
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(view.Entries()[k].prn, k == 0 ? 3 : 0) << k;
    }
}

TEST(SkyView, ClearEmptiesTableAndUsedList) {
    CSkyView view;
    view.resize(240, 240);
    view.UpdateGsa(Gsa(3, {5}));
    view.UpdateGsv(Gsv(1, 1, {{5, 90, 0, 0}}));
    EXPECT_TRUE(view.IsPrnUsed(5));
    EXPECT_EQ(Render(view).pixel(120, 113), Rgb(kUsedIn3dFix));
    view.Clear();
    EXPECT_FALSE(view.IsPrnUsed(5));
    for (const SkyViewEntry& e : view.Entries()) {
        EXPECT_EQ(e, SkyViewEntry{});
    }
    const QImage cleared = Render(view);
    for (int y = 110; y < 130; ++y) {
        for (int x = 110; x < 130; ++x) {
            const QRgb p = cleared.pixel(x, y);
            ASSERT_TRUE(p == kBlack || p == kWhite) << x << "," << y;
        }
    }
    // With nothing after Clear but the satellite itself, it is stored and
    // drawn as not used. (The fix mode only colours a used satellite, and the
    // next GSA brings the mode with the used list, so what Clear does to the
    // mode alone cannot show.)
    view.UpdateGsv(Gsv(1, 1, {{5, 90, 0, 0}}));
    EXPECT_EQ(view.Entries()[0].colour, kNotUsed);
    EXPECT_EQ(Render(view).pixel(120, 113), Rgb(kNotUsed));
}

}  // namespace
