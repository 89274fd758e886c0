// The TTFF tab's charts follow the runs shown: a new campaign's empty table
// leaves no bin of the last one on the histogram.

#include <gtest/gtest.h>

#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>

#include "pages/CTtffPage.h"

namespace {

// Every text the page's charts show, as drawn.
QStringList ChartTexts(QWidget& page) {
    QStringList texts;
    for (QChartView* view : page.findChildren<QChartView*>()) {
        for (QGraphicsItem* item : view->scene()->items()) {
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()) {
                texts << text->toPlainText();
            }
        }
    }
    return texts;
}

void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

TtffRun Fixed(int number, double seconds) {
    TtffRun run;
    run.number = number;
    run.result = RunResult::Fixed;
    run.ttffSeconds = seconds;
    return run;
}

TEST(TtffPageTest, TheHistogramForgetsTheBinsOfRunsNoLongerShown) {
    CTtffPage page;
    page.resize(794, 400);
    page.show();
    page.SetRuns({Fixed(1, 39.3)});
    Settle();
    ASSERT_TRUE(ChartTexts(page).contains(QStringLiteral("39-40 s")))
        << ChartTexts(page).join('|').toStdString();

    // A new campaign: no run yet.
    page.SetRuns({});
    Settle();
    EXPECT_EQ(page.HistogramBars(), 0) << ChartTexts(page).join(QChar(0x7c)).toStdString();
    for (const QString& text : ChartTexts(page)) {
        EXPECT_FALSE(text.endsWith(QStringLiteral(" s")) && text.contains('-'))
            << text.toStdString() << " in " << ChartTexts(page).join(QChar(0x7c)).toStdString();
    }

    // Its first run shows its own bin alone.
    page.SetRuns({Fixed(1, 2.4)});
    Settle();
    const QStringList texts = ChartTexts(page);
    EXPECT_FALSE(texts.contains(QStringLiteral("39-40 s"))) << texts.join('|').toStdString();
    EXPECT_EQ(page.HistogramBars(), 1);
}

// Twenty hot runs about 0.3 s and one 5.5 s (the receiver unplugged during
// it and reopened): six bins of the old rule did not fit the histogram's
// height at 800 x 480, so every bin read "...". Each bin drawn is its
// seconds, and the histogram keeps at least two bins.
TEST(TtffPageTest, EveryBinReadsAsSecondsAfterARunFarFromTheOthers) {
    std::vector<TtffRun> runs;
    for (int i = 1; i <= 20; ++i) {
        runs.push_back(Fixed(i, 0.3 + 0.01 * (i % 7) + (i == 5 ? 5.2 : 0.0)));
    }
    for (const int height : {406, 380}) {
        CTtffPage page;
        page.resize(794, height);
        page.show();
        page.SetRuns(runs);
        page.SetOthers(QStringLiteral("COM2: 20 runs, median 0.3 s\nreopened once"));
        Settle();
        QChartView* histogram = nullptr;
        for (QChartView* view : page.findChildren<QChartView*>()) {
            histogram = view->chart()->title() == QStringLiteral("Runs per TTFF bin") ? view : histogram;
        }
        ASSERT_NE(histogram, nullptr);
        QStringList drawn;
        for (QGraphicsItem* item : histogram->scene()->items()) {
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()) {
                drawn << text->toPlainText();
            }
        }
        EXPECT_GE(page.HistogramBars(), 2) << height;
        for (const QString& label : page.HistogramLabels()) {
            EXPECT_TRUE(drawn.contains(label)) << height << ": " << label.toStdString() << " in "
                                               << drawn.join('|').toStdString();
        }
        for (const QString& text : drawn) {
            EXPECT_FALSE(text.endsWith(QStringLiteral("..."))) << height << ": " << drawn.join('|').toStdString();
        }
    }
}

}  // namespace
