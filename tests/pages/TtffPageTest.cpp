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

}  // namespace
