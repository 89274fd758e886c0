// The TTFF tab's charts follow the runs shown: a new campaign's empty table
// leaves no bin of the last one on the histogram.

#include <gtest/gtest.h>

#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTableWidget>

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

// A hot and a cold reset sent by hand: each reset's runs are summed apart
// (their median is neither's), and the histogram counts the last run's reset.
TEST(TtffPageTest, RunsOfSeveralResetsAreSummedAResetAtATime) {
    CTtffPage page;
    page.resize(794, 406);
    page.show();
    TtffRun hot = Fixed(1, 0.30);
    hot.reset = ResetKind::Hot;
    TtffRun cold = Fixed(2, 3.95);
    TtffRun coldTimeout = Fixed(3, kNoValue);
    coldTimeout.result = RunResult::Timeout;
    page.SetRuns({hot, cold, coldTimeout});
    Settle();
    const QStringList lines = page.SummaryText().split('\n');
    ASSERT_EQ(lines.size(), 2) << page.SummaryText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Hot: Runs 1, fixed 1, timeouts 0,")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("median 0.30,"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Cold: Runs 2, fixed 1, timeouts 1,")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("median 3.95,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("standard deviation 0.00"))) << lines[1].toStdString();
    // Both runs on the chart by run; the histogram holds the cold fix alone.
    EXPECT_EQ(page.ChartPoints(), 2);
    EXPECT_EQ(page.HistogramBars(), 1) << page.HistogramLabels().join('|').toStdString();
    EXPECT_TRUE(ChartTexts(page).contains(QStringLiteral("Runs per TTFF bin, Cold resets")))
        << ChartTexts(page).join('|').toStdString();

    // One reset again: the summary as it always read.
    page.SetRuns({cold});
    EXPECT_TRUE(page.SummaryText().startsWith(QStringLiteral("Runs 1, fixed 1,")))
        << page.SummaryText().toStdString();
    Settle();
    EXPECT_TRUE(ChartTexts(page).contains(QStringLiteral("Runs per TTFF bin")));
}

// At 800 x 480 the table beside the charts shows the result of every run
// without scrolling, a long reason cut (whole in its tooltip), and a fixed
// run's TTFF still in sight.
TEST(TtffPageTest, TheResultIsInSightAt800x480) {
    CTtffPage page;
    page.resize(794, 406);
    page.show();
    TtffRun timeout;
    timeout.number = 1;
    timeout.result = RunResult::Timeout;
    timeout.reason = "no fix within 4 s";
    timeout.used = 0;
    timeout.inView = 10;
    TtffRun gone = timeout;
    gone.number = 2;
    gone.result = RunResult::Failed;
    gone.reason = "device gone 4.0 s during the run; its fix after 17.0 s is no time to first fix";
    page.SetRuns({timeout, gone, Fixed(3, 38.25)});
    Settle();
    QTableWidget* table = page.Table();
    const int width = table->viewport()->width();
    ASSERT_GT(width, 100);
    for (int r = 0; r < 3; ++r) {
        for (const int column : {2, 3, 9}) {  // reset, TTFF, result
            const QRect cell = table->visualItemRect(table->item(r, column));
            EXPECT_GE(cell.left(), 0) << r << "," << column;
            EXPECT_LE(cell.right(), width) << "row " << r << " column " << column << " beyond "
                                           << width << " (" << cell.right() << ")";
        }
    }
    EXPECT_EQ(table->item(0, 9)->text(), "timeout: no fix within 4 s");
    EXPECT_EQ(table->item(0, 6)->text(), "0 / 10");
    EXPECT_EQ(table->item(1, 9)->toolTip().toStdString(), "failed: " + gone.reason);
}

}  // namespace
