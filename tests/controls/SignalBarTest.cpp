/*
 * Paints real signal bar widgets into images and compares single pixels with what the bar
 * arithmetic predicts; one test counts repaints instead. Each picture follows from the range, the
 * value and the public colour member, all set before rendering. Pixels are mostly read in the
 * outer columns, away from the digits, while the number is found by looking for nearly white
 * pixels. Like all Qt widgets, the bars need a QApplication to exist first.
 */
#include "controls/CSignalBar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "PaintCounter.h"
#include "controls/SatelliteColour.h"
#include "controls/SignalBarArithmetic.h"

namespace {

// grab() paints the widget without showing it. Format_RGB32 makes every pixel read back with alpha
// 255, which is what qRgb() produces, so the two compare directly. Image and widget coordinates
// agree only at a device pixel ratio of 1.
QImage Render(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(Colour c) {
    return qRgb(RedOf(c), GreenOf(c), BlueOf(c));
}

// The limit tolerates smoothed digit edges yet excludes the column background, whose blue is 0xE2
// = 226. The lower end of a grey bar would pass as white, so use this with other bar colours.
bool IsNearWhite(QRgb p) {
    return qRed(p) >= 230 && qGreen(p) >= 230 && qBlue(p) >= 230;
}

// Whether any pixel of the rows [top, bottom) is near white.
bool HasWhiteIn(const QImage& image, int top, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (IsNearWhite(image.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// SetRange has to come before SetPos, because it resets the value to the lower bound.
struct Bar : CSignalBar {
    Bar(int width, int height, int pos, Colour colour = kUsedIn3dFix) {
        resize(width, height);
        SetRange(0, 60);
        SetPos(pos);
        m_crBar = colour;
    }
};

TEST(SignalBar, StartsGreenAtZeroAndSetRangeResetsTheValue) {
    CSignalBar bar;
    EXPECT_EQ(bar.m_crBar, MakeRgb(5, 190, 30));
    EXPECT_EQ(bar.GetPos(), 0);
    bar.SetPos(44);
    bar.SetRange(3, 60);
    EXPECT_EQ(bar.GetPos(), 3);
    EXPECT_EQ(bar.GetLower(), 3);
    EXPECT_EQ(bar.GetUpper(), 60);
    EXPECT_TRUE(bar.SetPos(99));
    EXPECT_EQ(bar.GetPos(), 99);  // kept unclamped
}

// The first Paints() call clears the count. Writing the colour member and calling SetRange leave
// the old picture standing, although SetRange has already changed the value; a later SetPos brings
// the new state to the screen.
TEST(SignalBar, SetPosRepaintsEvenTheSameValueAndSetRangeDoesNot) {
    Bar bar(20, 100, 30);
    PaintCounter counter(bar);
    counter.Paints();
    bar.SetPos(30);
    EXPECT_EQ(counter.Paints(), 1);
    bar.m_crBar = kNotUsed;
    bar.SetRange(0, 60);
    EXPECT_EQ(counter.Paints(), 0);
}

// The worked example: 20 x 100, value 30 of 60, green.
TEST(SignalBar, PaintsTheWorkedExample) {
    Bar bar(20, 100, 30);
    const QImage image = Render(bar);
    for (int y : {0, 25, 49}) {
        EXPECT_EQ(image.pixel(0, y), Rgb(kSignalBackground)) << y;
        EXPECT_EQ(image.pixel(19, y), Rgb(kSignalBackground)) << y;
    }
    // Row 50 shows band 66, since band 65 has no height.
    EXPECT_EQ(image.pixel(0, 50), Rgb(MakeRgb(71, 223, 96)));
    EXPECT_EQ(image.pixel(19, 50), Rgb(MakeRgb(71, 223, 96)));
    EXPECT_EQ(image.pixel(0, 99), Rgb(MakeRgb(134, 254, 159)));
    EXPECT_EQ(image.pixel(19, 99), Rgb(MakeRgb(134, 254, 159)));
    // "30" in white, from 3 pixels below the bar top: none above it.
    EXPECT_FALSE(HasWhiteIn(image, 0, 53));
    EXPECT_TRUE(HasWhiteIn(image, 53, 100));
}

TEST(SignalBar, EveryRowOfTheBarHasItsBandColour) {
    const Colour colours[] = {kUsedIn2dFix, kUsedWithoutFix, kNotUsed};
    for (Colour colour : colours) {
        Bar bar(4, 120, 60, colour);  // too narrow for any text to matter at x = 0
        bar.resize(40, 120);
        const QImage image = Render(bar);
        const PaintRect b = BarRect(40, 120, BarHeight(60, 60, 120));
        // The expected colours come from the arithmetic functions, so this checks that the widget
        // paints each band on its rows.
        for (const GradientBand& band : GradientBands(b, colour, LightenColor(colour))) {
            for (int y = band.rect.top; y < band.rect.bottom; ++y) {
                ASSERT_EQ(image.pixel(0, y), Rgb(band.colour)) << "row " << y;
            }
        }
    }
}

TEST(SignalBar, OutOfRangeAndZeroShowAnEmptyColumn) {
    // SetPos stores 61, -1 and 1000 as given, so painting itself must turn them into an empty
    // column without a number.
    for (int pos : {0, 61, -1, 1000}) {
        Bar bar(20, 100, pos);
        const QImage image = Render(bar);
        for (int y = 0; y < 100; ++y) {
            ASSERT_EQ(image.pixel(0, y), Rgb(kSignalBackground)) << pos << " row " << y;
            ASSERT_EQ(image.pixel(10, y), Rgb(kSignalBackground)) << pos << " row " << y;
        }
        EXPECT_FALSE(HasWhiteIn(image, 0, 100)) << pos;
    }
}

TEST(SignalBar, FullBarShowsTheNumberThreePixelsBelowTheTop) {
    Bar bar(30, 100, 60);
    const QImage image = Render(bar);
    // Band 0 is empty (bands are under a pixel high): row 0 is band 1.
    EXPECT_EQ(image.pixel(0, 0), Rgb(MakeRgb(6, 190, 31)));
    EXPECT_EQ(image.pixel(0, 99), Rgb(MakeRgb(134, 254, 159)));
    EXPECT_FALSE(HasWhiteIn(image, 0, 3));
    EXPECT_TRUE(HasWhiteIn(image, 3, 25));
}

TEST(SignalBar, ShortBarsClipTheNumber) {
    // Value 3 of 60 in 60 pixels: a 3-pixel bar leaves no room for text.
    Bar tiny(20, 60, 3);
    // 3 / 60 * 60 = 3 pixels, so the text would start at row 57 + 3 = 60, the widget's bottom
    // edge. The bar itself is still painted, as row 59 shows.
    const QImage image = Render(tiny);
    EXPECT_FALSE(HasWhiteIn(image, 0, 60));
    EXPECT_EQ(image.pixel(0, 59),
              Rgb(GradientBands(BarRect(20, 60, 3), kUsedIn3dFix, LightenColor(kUsedIn3dFix))
                      .back()
                      .colour));
}

}  // namespace
