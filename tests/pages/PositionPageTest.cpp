// The Position tab at the size the window gives it: the error chart's axis
// labels read as numbers whatever the data, and a message under the buttons
// takes no room from the scatter or the chart.

#include <cmath>

#include <gtest/gtest.h>

#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QScrollArea>
#include <QScrollBar>

#include "controls/CPositionScatter.h"
#include "pages/CPositionPage.h"

namespace {

// The texts the chart shows (axis labels, legend), as drawn.
QStringList ChartTexts(QChartView& view) {
    QStringList texts;
    for (QGraphicsItem* item : view.scene()->items()) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()) {
            texts << text->toPlainText();
        }
    }
    return texts;
}

void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Three minutes of fixes at 1 Hz, the horizontal error about 0.6 m, the
// vertical from -3 to 2 m, as a receiver wanders.
AccuracyResult Wandering(int seconds) {
    AccuracyResult result;
    for (int i = 0; i < seconds; ++i) {
        AccuracyPoint p;
        p.horizontal = 0.6 + 0.3 * std::sin(i * 0.3);
        p.east = p.horizontal;
        p.vertical = -0.5 + 2.5 * std::sin(i * 0.05);
        p.seconds = i;
        p.mode = FixRecord::Mode::Fix3D;
        result.points.push_back(p);
    }
    result.summary.epochs = result.points.size();
    result.summary.positions = result.points.size();
    return result;
}

// The page where the window puts it at 800 x 480 and at 480 x 272.
class PositionPageTest : public testing::TestWithParam<QSize> {};

TEST_P(PositionPageTest, ErrorAxisLabelsReadAsNumbersAfterDataAndAfterAReset) {
    CPositionPage page;
    page.resize(GetParam());
    page.show();
    auto* view = page.findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* what;
        AccuracyResult result;
    };
    for (const Case& c : {Case{"three minutes", Wandering(194)}, Case{"reset", AccuracyResult{}},
                          Case{"one fix", Wandering(1)}, Case{"ten minutes", Wandering(600)}}) {
        page.SetAccuracy(c.result, QStringLiteral("15:33:02"));
        Settle();
        const QStringList texts = ChartTexts(*view);
        int numbers = 0;
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026)))
                << c.what << ": " << text.toStdString();
            bool ok = false;
            text.toDouble(&ok);
            numbers += ok ? 1 : 0;
        }
        // The error axis has at least a bottom and a top value.
        EXPECT_GE(numbers, 2) << c.what << ": " << texts.join('|').toStdString();
    }
    // The report's picture of the chart, at its own size, reads too.
    const QImage image = page.RenderErrorChart(QSize(700, 140));
    EXPECT_FALSE(image.isNull());
}

// Before any fix, and after a few seconds of them, the time axis reads each
// second once ("0 s" five times before), and after ten minutes too.
TEST_P(PositionPageTest, TheTimeAxisNamesNoSecondTwice) {
    CPositionPage page;
    page.resize(GetParam());
    page.show();
    auto* view = page.findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    for (const int seconds : {0, 1, 3, 7, 600}) {
        page.SetAccuracy(seconds == 0 ? AccuracyResult{} : Wandering(seconds),
                         QStringLiteral("15:33:02"));
        Settle();
        QStringList times;
        for (const QString& text : ChartTexts(*view)) {
            if (text.endsWith(QStringLiteral(" s"))) {
                times << text;
            }
        }
        EXPECT_GE(times.size(), 2) << seconds << ": " << times.join('|').toStdString();
        EXPECT_EQ(times.removeDuplicates(), 0) << seconds << ": " << times.join('|').toStdString();
    }
}

TEST_P(PositionPageTest, AMessageUnderTheButtonsTakesNoRoomFromTheCharts) {
    CPositionPage page;
    page.resize(GetParam());
    page.show();
    page.SetAccuracy(Wandering(194), QStringLiteral("15:33:02"));
    Settle();
    auto* view = page.findChild<QChartView*>();
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_TRUE(view && scroll);
    const QRect chart = view->geometry();
    const QRect scatter = page.Scatter()->geometry();
    const bool scrolled = scroll->verticalScrollBar()->isVisible();

    page.SetMessage(QStringLiteral(
        "Report written to /tmp/review-home/Documents/Quenvar_Report_20261225_153514.html"));
    page.SetReferenceError(
        QStringLiteral("Not a position: LAT,LON or LAT,LON,ALT (degrees, metres)"));
    Settle();
    EXPECT_EQ(view->geometry(), chart);
    EXPECT_EQ(page.Scatter()->geometry(), scatter);
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), scrolled);
    EXPECT_EQ(page.MessageText().left(17), QStringLiteral("Report written to"));
}

// A reference typed on another continent: the page says so beside the
// chart, without taking room from it, and the scatter's scale reads in km,
// not "5e+06 m".
TEST_P(PositionPageTest, AFarReferenceIsSaidAndTheScaleReadsInKilometres) {
    CPositionPage page;
    page.resize(GetParam());
    page.show();
    AccuracyResult near = Wandering(60);
    near.summary.againstReference = true;
    near.summary.referenceDistance = 0.6;
    page.SetAccuracy(near, QStringLiteral("15:33:02"));
    Settle();
    EXPECT_EQ(page.ReferenceWarning(), QString());
    EXPECT_EQ(page.Scatter()->ScaleText(), QStringLiteral("1 m"));
    auto* view = page.findChild<QChartView*>();
    ASSERT_TRUE(view);
    const QRect chart = view->geometry();
    const QRect scatter = page.Scatter()->geometry();

    AccuracyResult far = near;
    for (AccuracyPoint& p : far.points) {
        p.east = 1.2e6;
        p.north = -3.2e6;
        p.horizontal = std::hypot(p.east, p.north);
    }
    far.summary.referenceDistance = 16.335e6;
    page.SetAccuracy(far, QStringLiteral("15:33:02"));
    Settle();
    EXPECT_EQ(page.ReferenceWarning(),
              QStringLiteral("The reference is 16,335 km from the fixes: is it right?"));
    EXPECT_EQ(page.Scatter()->ScaleText(), QStringLiteral("5000 km"));
    EXPECT_EQ(view->geometry(), chart);
    EXPECT_EQ(page.Scatter()->geometry(), scatter);

    // Typed right again: the warning goes.
    page.SetAccuracy(near, QStringLiteral("15:33:02"));
    EXPECT_EQ(page.ReferenceWarning(), QString());
}

// The page's share of the window at 800 x 480 and at 480 x 272.
INSTANTIATE_TEST_SUITE_P(WindowSizes, PositionPageTest,
                         testing::Values(QSize(794, 400), QSize(474, 192)));

}  // namespace
