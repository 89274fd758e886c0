// The pages with the sky of every constellation: a GPS sky of twelve at most
// changes nothing on the specified pages; beyond that every satellite shows.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTableWidget>

#include <QLineEdit>
#include <QScrollBar>

#include "controls/CSkySignalView.h"
#include "controls/CSkyView.h"
#include "controls/SatelliteColour.h"
#include "controls/SkyDisplay.h"
#include "pages/CSatellitePage.h"
#include "pages/CSatelliteTablePage.h"
#include "nmea/CSentencePipeline.h"
#include "nmea/ISentenceSink.h"
#include "pages/CSignalPage.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"
#include "tests/RecordBuilders.h"
#include "tests/SkyBuilders.h"

namespace {

QRgb Rgb(Colour c) {
    return qRgb(RedOf(c), GreenOf(c), BlueOf(c));
}

QImage Grab(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Ten GPS satellites through the records, as the specified pages get them.
template <class Page>
void FeedGpsRecords(Page& page) {
    page.UpdateGsa(Gsa(3, {5, 12, 17}));
    page.UpdateGsv(
        Gsv(1, 3, {{5, 40, 120, 41}, {12, 7, 300, 22}, {17, 60, 45, 38}, {2, 20, 200, 30}}));
    page.UpdateGsv(
        Gsv(2, 3, {{3, 30, 10, 25}, {6, 50, 90, 35}, {7, 70, 180, 44}, {8, 15, 250, 18}}));
    page.UpdateGsv(Gsv(3, 3, {{9, 25, 330, 27}, {10, 45, 60, 33}}));
}

class SkyPagesTest : public testing::Test {
protected:
    void SetUp() override {
        m_dialog.resize(794, 422);
        ASSERT_TRUE(m_signal.Create(&m_dialog));
        ASSERT_TRUE(m_satellite.Create(&m_dialog));
        ASSERT_TRUE(m_table.Create(&m_dialog));
        for (QWidget* page : {static_cast<QWidget*>(&m_signal), static_cast<QWidget*>(&m_satellite),
                              static_cast<QWidget*>(&m_table)}) {
            page->setGeometry(0, 0, 794, 422);
            page->show();
        }
    }

    QWidget m_dialog;
    CSignalPage m_signal;
    CSatellitePage m_satellite;
    CSatelliteTablePage m_table;
};

TEST_F(SkyPagesTest, AGpsSkyOfTwelveAtMostLeavesTheSpecifiedPagesAsTheyWere) {
    FeedGpsRecords(m_signal);
    FeedGpsRecords(m_satellite);
    const QImage signal = Grab(m_signal);
    const QImage satellite = Grab(m_satellite);
    for (int n : {0, 10, 12}) {
        const GnssSky sky = SpreadSky({GnssSystem::kGps}, n);
        m_signal.UpdateSky(sky);
        m_satellite.UpdateSky(sky);
        EXPECT_FALSE(m_signal.ShowsSky()) << n;
        EXPECT_TRUE(Grab(m_signal) == signal) << n;
        EXPECT_TRUE(Grab(m_satellite) == satellite) << n;
    }
    // After a wider sky, a GPS sky of twelve brings the specified pages back.
    m_signal.UpdateSky(SpreadSky({GnssSystem::kGps, GnssSystem::kGlonass}, 8));
    m_satellite.UpdateSky(SpreadSky({GnssSystem::kGps, GnssSystem::kGlonass}, 8));
    EXPECT_FALSE(Grab(m_signal) == signal);
    m_signal.UpdateSky(SpreadSky({GnssSystem::kGps}, 12));
    m_satellite.UpdateSky(SpreadSky({GnssSystem::kGps}, 12));
    m_satellite.UpdateGsv(Gsv(3, 3, {{9, 25, 330, 27}, {10, 45, 60, 33}}));  // its repaint
    EXPECT_TRUE(Grab(m_signal) == signal);
    EXPECT_TRUE(Grab(m_satellite) == satellite);
}

// Forty satellites of four constellations: forty labels, each on its
// constellation's colour, each bar in the colour of its use; and the legend.
TEST_F(SkyPagesTest, SignalPageShowsEverySatelliteWithItsConstellation) {
    const GnssSky sky = SpreadSky(
        {GnssSystem::kGps, GnssSystem::kGlonass, GnssSystem::kGalileo, GnssSystem::kBeiDou}, 10);
    m_signal.UpdateGsa(Gsa(3, {}));
    m_signal.UpdateSky(sky);
    ASSERT_TRUE(m_signal.ShowsSky());
    const QImage image = Grab(m_signal);
    const std::vector<SignalCell> cells = SignalGrid(794, 422, 40, true);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const SkySatellite& s = sky.satellites[i];
        // The label's left edge, inside its border, away from the text.
        EXPECT_EQ(image.pixel(cells[i].label.left + 2, cells[i].label.top + 3),
                  Rgb(SystemColour(s.system)))
            << i;
        // Inside the bar near its foot: green for a used satellite in a 3D
        // fix, grey for one only in view (the gradient lightens both).
        const QColor at(image.pixel(cells[i].bar.left + 3, cells[i].bar.bottom - 3));
        if (s.used) {
            EXPECT_GT(at.green() - at.red(), 40) << i;
        } else {
            EXPECT_EQ(at.red(), at.green()) << i;
            EXPECT_EQ(at.green(), at.blue()) << i;
        }
    }
    // The legend's first box: GPS.
    EXPECT_EQ(image.pixel(8, 422 - kLegendHeight + 5), Rgb(SystemColour(GnssSystem::kGps)));

    m_signal.Clear();
    EXPECT_FALSE(m_signal.ShowsSky());
}

// At 480 x 272 (the page 474 x 192) a sky of 40 satellites on two bands
// keeps bars tall enough to read, each band's bar as wide as its name; the
// rows scroll above the legend, and at the end of the scroll the last
// satellite's label shows. At 800 x 480 nothing scrolls.
TEST_F(SkyPagesTest, ASmallPageScrollsRowsItCannotShowReadably) {
    GnssSky sky;
    for (const GnssSystem system : {GnssSystem::kGps, GnssSystem::kGalileo, GnssSystem::kBeiDou,
                                    GnssSystem::kGlonass}) {
        for (int i = 1; i <= 10; ++i) {
            sky.satellites.push_back(Sat(system, static_cast<std::uint16_t>(i), 10 + i * 7, i * 30,
                                         i % 2 == 0, {{"B1I", 30 + i}, {"B2a", 20 + i}}));
        }
    }
    m_dialog.show();
    m_signal.UpdateGsa(Gsa(3, {}));
    m_signal.UpdateSky(sky);
    auto* view = m_signal.findChild<CSkySignalView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->ScrollBar()->isVisibleTo(view))
        << "at 794 x 422 every row fits: " << view->width() << "x" << view->height() << " "
        << view->MinBarWidth() << " " << view->ContentHeight();

    m_signal.setGeometry(0, 0, 474, 192);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->size(), QSize(474, 192));
    QScrollBar* scroll = view->ScrollBar();
    ASSERT_TRUE(scroll->isVisibleTo(view));
    EXPECT_LE(scroll->geometry().bottom(), 192 - kLegendHeight);
    const std::vector<SignalCell> cells =
        SignalGrid(view->GridWidth(), view->ContentHeight(), 40, true, view->MinBarWidth());
    QFont tiny = view->font();
    tiny.setPixelSize(kBandLabelHeight - 2);
    for (const SignalCell& cell : cells) {
        const BandCell split = SplitBandLine(cell.bar, true);
        EXPECT_GE(split.bars.bottom - split.bars.top, 30) << "a bar holds its value";
        for (const PaintRect& bar : BandBars(split.bars, 2)) {
            EXPECT_GE(bar.right - bar.left,
                      QFontMetrics(tiny).horizontalAdvance(QStringLiteral("B2a")))
                << "a band's name fits under its bar";
        }
    }
    // Scrolled to the end: the last label (GLONASS), above the legend.
    scroll->setValue(scroll->maximum());
    const QImage image = Grab(*view);
    const SignalCell& last = cells.back();
    const int y = last.label.top + 3 - scroll->value();
    ASSERT_LT(y, 192 - kLegendHeight);
    EXPECT_EQ(image.pixel(last.label.left + 2, y), Rgb(SystemColour(GnssSystem::kGlonass)));
    // The legend stays at the bottom, GPS first.
    EXPECT_EQ(image.pixel(8, 192 - kLegendHeight + 5), Rgb(SystemColour(GnssSystem::kGps)));
    m_signal.setGeometry(0, 0, 794, 422);
    m_dialog.hide();
}

// At 480 x 272 (the page 474 x 192) the counts of four constellations show
// whole: the six rows close up above them. Back to GPS alone, or at 800 x
// 480, the rows keep their places.
TEST_F(SkyPagesTest, EveryCountShowsOnAShortSatellitePage) {
    m_dialog.show();
    auto label = [&](const QString& start) -> QLabel* {
        for (QLabel* l : m_satellite.findChildren<QLabel*>()) {
            if (l->text().startsWith(start)) {
                return l;
            }
        }
        return nullptr;
    };
    const GnssSky four = SpreadSky(
        {GnssSystem::kGps, GnssSystem::kGlonass, GnssSystem::kGalileo, GnssSystem::kBeiDou}, 8);
    m_satellite.UpdateSky(four);
    QLabel* counts = label(QStringLiteral("In view / used"));
    QLabel* hdop = label(QStringLiteral("HDOP"));
    ASSERT_TRUE(counts && hdop);
    EXPECT_EQ(counts->y(), 134) << "at 794 x 422 the rows stay";
    EXPECT_EQ(hdop->y(), 110);

    m_satellite.setGeometry(0, 0, 474, 192);
    QCoreApplication::processEvents();
    EXPECT_LE(counts->y() + counts->sizeHint().height(), 192) << counts->text().toStdString();
    EXPECT_LT(hdop->y() + hdop->height(), counts->y()) << "apart";

    // GPS alone: the counts go, the rows are where they always were.
    m_satellite.UpdateSky(SpreadSky({GnssSystem::kGps}, 8));
    EXPECT_TRUE(counts->isHidden());
    EXPECT_EQ(hdop->y(), 110);
    m_satellite.setGeometry(0, 0, 794, 422);
    m_dialog.hide();
}

// On the short page the constellations come one after another (a receiver's
// first GSV sequences): the rows close up when the counts grow, so that the
// last constellation's shows whole too.
TEST_F(SkyPagesTest, CountsThatGrowOnAShortSatellitePageStillShowWhole) {
    m_dialog.show();
    m_satellite.setGeometry(0, 0, 474, 192);
    QCoreApplication::processEvents();
    QLabel* counts = nullptr;
    using S = GnssSystem;
    const GnssSky skies[] = {SpreadSky({S::kGps, S::kGlonass}, 8),
                             SpreadSky({S::kGps, S::kGlonass, S::kGalileo}, 8),
                             SpreadSky({S::kGps, S::kGlonass, S::kGalileo, S::kBeiDou}, 8)};
    for (int n = 2; n <= 4; ++n) {
        m_satellite.UpdateSky(skies[n - 2]);
        for (QLabel* l : m_satellite.findChildren<QLabel*>()) {
            if (l->text().startsWith(QStringLiteral("In view / used"))) {
                counts = l;
            }
        }
        ASSERT_NE(counts, nullptr);
        EXPECT_EQ(counts->text().count(QLatin1Char('\n')), n);
        EXPECT_LE(counts->y() + counts->sizeHint().height(), 192)
            << n << " constellations: " << counts->text().toStdString();
    }
    m_satellite.setGeometry(0, 0, 794, 422);
    m_dialog.hide();
}

// Four constellations at 800 x 480 and at 480 x 272 (the page 794 x 422 and
// 474 x 192): the legend stands beside the plot, in the view, sharing no
// pixel with the plot's square, which keeps the page's whole height; the
// rows and counts stand beside the view. Back to GPS alone, the view is the
// square it always was.
TEST_F(SkyPagesTest, TheLegendStandsBesideThePlotAtBothSizes) {
    m_dialog.show();
    auto* view = qobject_cast<CSkyView*>(CDialogBuilder::Find(&m_satellite, IDC_SKY_VIEW));
    auto* date = CDialogBuilder::Find(&m_satellite, IDC_UTC_DATE_LABEL);
    ASSERT_TRUE(view && date);
    const GnssSky four = SpreadSky(
        {GnssSystem::kGps, GnssSystem::kGlonass, GnssSystem::kGalileo, GnssSystem::kBeiDou}, 9);
    for (const QSize page : {QSize(794, 422), QSize(474, 192)}) {
        const std::string at = std::to_string(page.width()) + " x " + std::to_string(page.height());
        m_satellite.setGeometry(QRect(QPoint(0, 0), page));
        m_satellite.UpdateSky(four);
        QCoreApplication::processEvents();
        const QRect plot = view->PlotRect();
        const QRect legend = view->LegendRect();
        EXPECT_FALSE(legend.isEmpty()) << at;
        EXPECT_FALSE(legend.intersects(plot)) << at;
        EXPECT_TRUE(view->rect().contains(legend)) << at;
        EXPECT_EQ(plot.height(), page.height()) << at;
        EXPECT_GT(date->x(), view->geometry().right()) << at;
        for (QLabel* l : m_satellite.findChildren<QLabel*>()) {
            if (!l->isHidden() && !l->text().isEmpty()) {
                EXPECT_LE(l->x() + l->sizeHint().width(), page.width())
                    << at << ": " << l->text().toStdString();
            }
        }
        // The legend's first mark, GPS's circle, drawn where it stands.
        const QImage image = Grab(*view);
        const QPoint mark = legend.topLeft() + QPoint(7, 7);
        EXPECT_EQ(image.pixel(mark - QPoint(0, 5)), Rgb(SystemColour(GnssSystem::kGps))) << at;
    }
    m_satellite.UpdateSky(SpreadSky({GnssSystem::kGps}, 8));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->geometry(), QRect(0, 0, 192, 192));
    EXPECT_TRUE(view->LegendRect().isEmpty());
    EXPECT_EQ(date->x(), 192 + 5);
    m_satellite.setGeometry(0, 0, 794, 422);
    m_dialog.hide();
}

// Two satellites at one point of the sky: the second one's label stands
// beside the marks, readable, instead of on the first one's under its mark.
TEST_F(SkyPagesTest, TwoSatellitesAtOnePointShowBothLabels) {
    auto* view = qobject_cast<CSkyView*>(CDialogBuilder::Find(&m_satellite, IDC_SKY_VIEW));
    ASSERT_NE(view, nullptr);
    auto white = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    // The same two constellations each time (the same legend): one label at
    // the point, two at it, none at it.
    auto draw = [&](std::vector<SkySatellite> satellites) {
        GnssSky sky;
        sky.satellites = std::move(satellites);
        m_satellite.UpdateSky(sky);
        return Grab(*view);
    };
    const SkySatellite farGlonass = Sat(GnssSystem::kGlonass, 9, 30, 200, true, {{"L1", 40}});
    const SkySatellite farGalileo = Sat(GnssSystem::kGalileo, 11, 60, 250, true, {{"E1", 40}});
    const SkySatellite galileo = Sat(GnssSystem::kGalileo, 5, 30, 20, true, {{"E1", 40}});
    const SkySatellite glonass = Sat(GnssSystem::kGlonass, 7, 30, 20, true, {{"L1", 40}});
    const QImage alone = draw({farGlonass, galileo});
    const QImage both = draw({farGlonass, galileo, glonass});
    const QImage empty = draw({farGlonass, farGalileo});
    ASSERT_EQ(alone.size(), both.size());
    ASSERT_EQ(alone.size(), empty.size());
    QRect label;
    for (int y = 0; y < alone.height(); ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            if (white(alone.pixel(x, y)) && !white(empty.pixel(x, y))) {
                label |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(label.isEmpty());
    // The second label's white pixels, away from the first one's.
    int beside = 0;
    for (int y = 0; y < both.height(); ++y) {
        for (int x = 0; x < both.width(); ++x) {
            beside += white(both.pixel(x, y)) && !white(empty.pixel(x, y)) &&
                              !label.adjusted(-12, -12, 12, 12).contains(x, y)
                          ? 1
                          : 0;
        }
    }
    EXPECT_GT(beside, 20);
    m_satellite.Clear();
}

TEST_F(SkyPagesTest, TwoBandsShowTwoBars) {
    GnssSky sky;
    sky.satellites = {Sat(GnssSystem::kGalileo, 30, 66, 270, true, {{"E1", 48}, {"E5a", 12}})};
    m_signal.UpdateGsa(Gsa(3, {}));
    m_signal.UpdateSky(sky);
    const QImage image = Grab(m_signal);
    const SignalCell grid = SignalGrid(794, 422, 1, true).front();
    // The bars stand above the line of band names.
    const BandCell cell = SplitBandLine(grid.bar, true);
    ASSERT_EQ(cell.names.bottom - cell.names.top, kBandLabelHeight);
    const std::vector<PaintRect> bars = BandBars(cell.bars, 2);
    const int height = cell.bars.bottom - cell.bars.top;
    // Half way up the taller bar: filled on the left, background on the right.
    const int y = cell.bars.bottom - height / 2;
    EXPECT_NE(image.pixel(bars[0].left + 2, y), Rgb(kSignalBackground));
    EXPECT_EQ(image.pixel(bars[1].left + 2, y), Rgb(kSignalBackground));
    EXPECT_NE(image.pixel(bars[1].left + 2, cell.bars.bottom - 3), Rgb(kSignalBackground));
    // Each band named under its own bar: ink in the line under each.
    const std::vector<PaintRect> names = BandBars(cell.names, 2);
    for (int b = 0; b < 2; ++b) {
        int ink = 0;
        for (int x = names[b].left; x < names[b].right; ++x) {
            for (int yy = names[b].top; yy < names[b].bottom; ++yy) {
                ink += qGray(image.pixel(x, yy)) < 100 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 5) << "band " << b;
    }
    // One band each: no line of names, the bars reach down to the labels.
    EXPECT_FALSE(HasSeveralBands(SpreadSky({GnssSystem::kGps, GnssSystem::kGalileo}, 3)));
}

TEST_F(SkyPagesTest, SkyPlotAndCountsShowEveryConstellation) {
    GnssSky sky = SpreadSky({GnssSystem::kGps, GnssSystem::kGlonass}, 8);
    sky.satellites.push_back(Sat(GnssSystem::kGalileo, 30, 90, 0, true, {{"E1", 40}}));
    m_satellite.UpdateGsa(Gsa(2, {}));
    m_satellite.UpdateSky(sky);
    auto* view = qobject_cast<CSkyView*>(CDialogBuilder::Find(&m_satellite, IDC_SKY_VIEW));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->ShowsSky());
    // The Galileo satellite at the zenith: a diamond filled in the 2D colour
    // and outlined in Galileo's, as the legend shows Galileo; its corners
    // reach further out than a disc of the same size.
    const QImage image = Grab(*view);
    const QRect plot = view->PlotRect();
    const int c = plot.left() + plot.width() / 2;
    const int r = plot.top() + plot.height() / 2;
    const QRgb galileo = Rgb(SystemColour(GnssSystem::kGalileo));
    // (Its lower half: the label of R04 beside it stands over the upper.)
    EXPECT_EQ(image.pixel(c, r + 7), Rgb(kUsedIn2dFix)) << "the fill: used in a 2D fix";
    EXPECT_EQ(image.pixel(c + 11, r), galileo) << "a diamond's corner, in the outline";
    // Every mark's outline is its constellation's colour: none of the plot's
    // outlines is white, and each colour of the legend is on the plot.
    for (GnssSystem system : {GnssSystem::kGps, GnssSystem::kGlonass, GnssSystem::kGalileo}) {
        int onPlot = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y) {  // on the plot, not the legend
            for (int x = plot.left(); x <= plot.right(); ++x) {
                onPlot += image.pixel(x, y) == Rgb(SystemColour(system)) ? 1 : 0;
            }
        }
        EXPECT_GT(onPlot, 20) << SystemName(system);
    }
    // The legend's marks: outlined in the colour, not filled.
    const QPoint mark = view->LegendRect().topLeft() + QPoint(7, 7);
    EXPECT_EQ(image.pixel(mark - QPoint(0, 5)), Rgb(SystemColour(GnssSystem::kGps)));
    EXPECT_EQ(image.pixel(mark), qRgb(0, 0, 0));
    QString counts;
    for (QLabel* l : m_satellite.findChildren<QLabel*>()) {
        if (l->text().startsWith(QStringLiteral("In view / used"))) {
            counts = l->text();
            EXPECT_FALSE(l->isHidden());
        }
    }
    EXPECT_EQ(counts, QStringLiteral("In view / used\nGPS :  8 / 4\nGLONASS :  8 / 4\n"
                                     "Galileo :  1 / 1"));
    m_satellite.Clear();
    EXPECT_FALSE(view->ShowsSky());
}

// Four constellations on two bands, seven columns: at 480 x 272 (the page
// 474 x 192) every header and cell has the width its text needs ("SNR band
// 1" was cut at both ends); at 800 x 480 the columns share the width
// equally, as always.
TEST_F(SkyPagesTest, TableColumnsAreWideEnoughForTheirHeadersAtBothSizes) {
    m_dialog.show();
    m_table.SetRefreshInterval(0);
    GnssSky sky = SpreadSky(
        {GnssSystem::kGps, GnssSystem::kGlonass, GnssSystem::kGalileo, GnssSystem::kBeiDou}, 8);
    sky.satellites.push_back(
        Sat(GnssSystem::kGalileo, 30, 40, 120, true, {{"E1", 41}, {"E5a", 38}}));
    m_table.UpdateSky(sky);
    QTableWidget* t = m_table.Table();
    ASSERT_EQ(t->columnCount(), 7);
    QHeaderView* header = t->horizontalHeader();
    for (const QSize page : {QSize(474, 192), QSize(794, 422)}) {
        const std::string at = std::to_string(page.width()) + " x " + std::to_string(page.height());
        m_table.setGeometry(QRect(QPoint(0, 0), page));
        QCoreApplication::processEvents();
        int total = 0;
        for (int c = 0; c < t->columnCount(); ++c) {
            const int width = header->sectionSize(c);
            total += width;
            const QString title = t->horizontalHeaderItem(c)->text();
            EXPECT_GE(width, header->fontMetrics().horizontalAdvance(title) + 8)
                << at << ": " << title.toStdString();
            for (int r = 0; r < t->rowCount(); ++r) {
                EXPECT_GE(width, t->fontMetrics().horizontalAdvance(t->item(r, c)->text()) + 6)
                    << at << ": " << t->item(r, c)->text().toStdString();
            }
        }
        EXPECT_LE(total, t->viewport()->width() + 1) << at << ": no scrolling sideways";
        if (page.width() == 794) {
            EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Stretch);
            EXPECT_LE(header->sectionSize(0) - header->sectionSize(6), 1) << "equal shares";
        }
    }
    m_table.setGeometry(0, 0, 794, 422);
    m_table.Clear();
    m_dialog.hide();
}

TEST_F(SkyPagesTest, TableListsEverySatelliteSortedByAnyColumn) {
    m_table.SetRefreshInterval(0);
    const GnssSky sky = SpreadSky({GnssSystem::kGps, GnssSystem::kBeiDou}, 15);
    m_table.UpdateSky(sky);
    QTableWidget* t = m_table.Table();
    ASSERT_EQ(t->rowCount(), 30);
    ASSERT_EQ(t->columnCount(), 6);
    EXPECT_EQ(t->horizontalHeaderItem(2)->text(), "Elevation");
    // Sorted by elevation as a number (so 9 before 10), then by system.
    for (int column : {2, 0, 1}) {
        t->sortByColumn(column, Qt::AscendingOrder);
        for (int r = 1; r < t->rowCount(); ++r) {
            EXPECT_LE(t->item(r - 1, column)->data(Qt::UserRole).toInt(),
                      t->item(r, column)->data(Qt::UserRole).toInt())
                << column << " " << r;
        }
    }
    EXPECT_EQ(t->item(29, 0)->text(), "BeiDou");
    // Updated as the pages are, keeping the user's order.
    t->sortByColumn(2, Qt::DescendingOrder);
    m_table.UpdateSky(SpreadSky({GnssSystem::kGps}, 3));
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_GE(t->item(0, 2)->text().toInt(), t->item(2, 2)->text().toInt());
    m_table.Clear();
    EXPECT_EQ(t->rowCount(), 0);
}

}  // namespace

namespace {

// Runs the event loop until done() or ten seconds have passed.
template <class Done>
bool Pump(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return done();
}

void PumpFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
}

TEST_F(SkyPagesTest, TableFollowsTheSkyAtMostEveryRefreshIntervalShownOrNot) {
    QTableWidget* t = m_table.Table();
    m_dialog.show();
    // Long enough that no busy machine passes it between two lines here.
    m_table.SetRefreshInterval(2000);
    m_table.UpdateSky(SpreadSky({GnssSystem::kGps}, 3));
    EXPECT_EQ(t->rowCount(), 3) << "shown, a change after a quiet interval at once";
    m_table.UpdateSky(SpreadSky({GnssSystem::kGps}, 4));
    m_table.UpdateSky(SpreadSky({GnssSystem::kGps}, 5));
    EXPECT_EQ(t->rowCount(), 3) << "not filled for every change within the interval";
    EXPECT_TRUE(Pump([&] { return t->rowCount() == 5; })) << "the last sky follows";

    m_table.hide();  // another tab is shown
    m_table.UpdateSky(SpreadSky({GnssSystem::kGps}, 6));
    EXPECT_EQ(t->rowCount(), 5) << "hidden: later";
    m_table.show();
    EXPECT_EQ(t->rowCount(), 6) << "shown again: at once";

    m_table.SetRefreshInterval(CSatelliteTablePage::kRefreshIntervalMs);
    m_table.hide();
    m_table.UpdateSky(SpreadSky({GnssSystem::kGps}, 7));
    EXPECT_TRUE(Pump([&] { return t->rowCount() == 7; })) << "hidden, the sky follows anyway";
    m_table.UpdateSky(SpreadSky({GnssSystem::kGps}, 4));
    m_table.Clear();
    EXPECT_EQ(t->rowCount(), 0) << "Clear is at once, and no later fill undoes it";
    PumpFor(2 * CSatelliteTablePage::kRefreshIntervalMs);
    EXPECT_EQ(t->rowCount(), 0);
}

// The row of a satellite by its system and number, or -1.
int RowOf(QTableWidget* t, const QString& system, int prn) {
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->text() == system && t->item(r, 1)->text().toInt() == prn) {
            return r;
        }
    }
    return -1;
}

TEST_F(SkyPagesTest, TableChangesItsCellsInPlaceKeepingTheUsersOrderAndSelection) {
    m_table.SetRefreshInterval(0);
    QTableWidget* t = m_table.Table();
    auto sky = [](int g5Elevation, int r2Snr) {
        GnssSky s;
        s.satellites = {Sat(GnssSystem::kGps, 5, g5Elevation, 100, true, {{"L1", 40}}),
                        Sat(GnssSystem::kGps, 9, 30, 200, false, {{"L1", 22}}),
                        Sat(GnssSystem::kGlonass, 2, 50, 300, true, {{"L1", r2Snr}}),
                        Sat(GnssSystem::kGalileo, 11, 70, 10, false, {{"L1", 31}})};
        return s;
    };
    m_table.UpdateSky(sky(10, 35));
    t->sortByColumn(2, Qt::DescendingOrder);  // elevation, highest first
    const int g5 = RowOf(t, "GPS", 5);
    ASSERT_EQ(g5, 3);
    QTableWidgetItem* const g5Elevation = t->item(g5, 2);
    QTableWidgetItem* const r2Snr = t->item(RowOf(t, "GLONASS", 2), 4);
    t->selectRow(g5);

    // G5 rises above everything, R2's SNR changes: the same items, new texts,
    // the rows in the user's order, G5 still the one selected.
    m_table.UpdateSky(sky(80, 41));
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(RowOf(t, "GPS", 5), 0);
    EXPECT_EQ(t->item(0, 2), g5Elevation) << "the cell's item kept";
    EXPECT_EQ(g5Elevation->text(), "80");
    EXPECT_EQ(r2Snr->text(), "41 (L1)");
    EXPECT_EQ(t->item(RowOf(t, "GLONASS", 2), 4), r2Snr);
    for (int r = 1; r < t->rowCount(); ++r) {
        EXPECT_GE(t->item(r - 1, 2)->text().toInt(), t->item(r, 2)->text().toInt()) << r;
    }
    const QModelIndexList selected = t->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), 0);
    EXPECT_EQ(t->currentRow(), 0);

    // A satellite sets, one rises, a second band appears: the order and the
    // selection still hold.
    GnssSky next = sky(80, 41);
    next.satellites.erase(next.satellites.begin() + 1);  // G9 gone
    next.satellites.push_back(Sat(GnssSystem::kBeiDou, 7, 60, 90, true, {{"L1", 30}, {"L5", 28}}));
    m_table.UpdateSky(next);
    ASSERT_EQ(t->rowCount(), 4);
    ASSERT_EQ(t->columnCount(), 7);
    EXPECT_EQ(t->horizontalHeaderItem(5)->text(), "SNR band 2");
    EXPECT_EQ(RowOf(t, "GPS", 9), -1);
    const int c7 = RowOf(t, "BeiDou", 7);
    ASSERT_GE(c7, 0);
    EXPECT_EQ(t->item(c7, 5)->text(), "28 (L5)");
    EXPECT_EQ(t->item(RowOf(t, "GPS", 5), 5)->text(), "") << "a new column is filled for every row";
    for (int r = 1; r < t->rowCount(); ++r) {
        EXPECT_GE(t->item(r - 1, 2)->text().toInt(), t->item(r, 2)->text().toInt()) << r;
    }
    ASSERT_EQ(t->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(t->item(t->selectionModel()->selectedRows()[0].row(), 0)->text(), "GPS");
    EXPECT_EQ(t->item(t->selectionModel()->selectedRows()[0].row(), 1)->text(), "5");
    EXPECT_EQ(t->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(t->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

}  // namespace

namespace {

// The pipeline's calls to the Signal and Satellite pages, as the main dialog
// makes them; the sky only when asked for.
class PagesSink : public ISentenceSink {
public:
    PagesSink(CSignalPage& signal, CSatellitePage& satellite, bool sky)
        : m_signal(signal), m_satellite(satellite), m_bSky(sky) {}
    void ShowMessage(const std::u16string&) override {}
    void SignalUpdateGsa(const GsaInfo& gsa) override { m_signal.UpdateGsa(gsa); }
    void SignalUpdateGsv(const GsvInfo& gsv) override { m_signal.UpdateGsv(gsv); }
    void SatelliteUpdateGsa(const GsaInfo& gsa) override { m_satellite.UpdateGsa(gsa); }
    void SatelliteUpdateGsv(const GsvInfo& gsv) override { m_satellite.UpdateGsv(gsv); }
    void SatelliteUpdateRmc(const RmcInfo& rmc) override { m_satellite.UpdateRmc(rmc); }
    void AdvanceTtff() override {}
    void UpdateSky(const GnssSky& sky) override {
        if (m_bSky) {
            m_signal.UpdateSky(sky);
            m_satellite.UpdateSky(sky);
        }
    }
    void AppendText(const std::u16string&) override {}

private:
    CSignalPage& m_signal;
    CSatellitePage& m_satellite;
    bool m_bSky;
};

std::string Sentence(const std::string& body) {
    unsigned x = 0;
    for (std::size_t i = 1; i < body.size(); ++i) {
        x ^= static_cast<unsigned char>(body[i]);
    }
    char sum[8];
    std::snprintf(sum, sizeof sum, "*%02X\r\n", x);
    return body + sum;
}

void Feed(CSentencePipeline& pipeline, const std::vector<std::string>& bodies) {
    for (const std::string& body : bodies) {
        for (const char c : Sentence(body)) {
            pipeline.OnByte(static_cast<std::uint8_t>(c));
        }
    }
}

// A SiRF receiver with SBAS on: ten satellites in $GPGSV, two of them SBAS
// (122 by its PRN, 46 by its NMEA number: PRN 133).
const std::vector<std::string> kSbasStream = {
    "$GPGSA,A,3,05,12,17,02,,,,,,,,,2.0,1.1,1.7",
    "$GPGSV,3,1,10,05,40,120,41,12,07,300,22,17,60,045,38,02,20,200,30",
    "$GPGSV,3,2,10,03,30,010,25,06,50,090,35,07,70,180,44,08,15,250,18",
    "$GPGSV,3,3,10,122,06,050,25,46,05,031,28",
};

// The specified pages as the records alone draw them, beside the same pages
// given the sky too: a $GP stream of twelve satellites at most keeps the
// twelve slots whatever its numbers, and the first satellite of another
// talker, or the thirteenth, brings the drawing of every constellation.
TEST_F(SkyPagesTest, SbasInGpgsvKeepsTheSpecifiedSlotsWithTheirNumbers) {
    CSignalPage plainSignal;
    CSatellitePage plainSatellite;
    ASSERT_TRUE(plainSignal.Create(&m_dialog));
    ASSERT_TRUE(plainSatellite.Create(&m_dialog));
    for (QWidget* page :
         {static_cast<QWidget*>(&plainSignal), static_cast<QWidget*>(&plainSatellite)}) {
        page->setGeometry(0, 0, 794, 422);
        page->show();
    }
    PagesSink plain(plainSignal, plainSatellite, false);
    PagesSink withSky(m_signal, m_satellite, true);
    CSentencePipeline plainPipeline(plain);
    CSentencePipeline skyPipeline(withSky);
    Feed(plainPipeline, kSbasStream);
    Feed(skyPipeline, kSbasStream);

    ASSERT_EQ(skyPipeline.Sky().satellites.size(), 10u);
    EXPECT_EQ(skyPipeline.Sky().satellites.back().system, GnssSystem::kSbas);
    EXPECT_FALSE(m_signal.ShowsSky());
    auto* view = qobject_cast<CSkyView*>(CDialogBuilder::Find(&m_satellite, IDC_SKY_VIEW));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->ShowsSky());
    auto* box = qobject_cast<QLineEdit*>(CDialogBuilder::Find(&m_signal, 1030 + 8));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "122");
    EXPECT_TRUE(Grab(m_signal) == Grab(plainSignal));
    EXPECT_TRUE(Grab(m_satellite) == Grab(plainSatellite));

    // A GLONASS satellite.
    Feed(skyPipeline, {"$GLGSV,1,1,01,65,10,100,30"});
    EXPECT_TRUE(m_signal.ShowsSky());
    EXPECT_TRUE(view->ShowsSky());

    // Thirteen satellites of $GP sentences alone.
    CSentencePipeline thirteen(withSky);
    m_signal.Clear();
    m_satellite.Clear();
    Feed(thirteen, {"$GPGSV,4,1,13,01,10,010,30,02,10,020,30,03,10,030,30,04,10,040,30",
                    "$GPGSV,4,2,13,05,10,050,30,06,10,060,30,07,10,070,30,08,10,080,30",
                    "$GPGSV,4,3,13,09,10,090,30,10,10,100,30,11,10,110,30,12,10,120,30",
                    "$GPGSV,4,4,13,122,10,130,30"});
    EXPECT_TRUE(m_signal.ShowsSky());
    EXPECT_TRUE(view->ShowsSky());
}

// A $GPGSV whose last field is empty (a trailing comma) reaches the pages: a
// group of none after a group of one empties the columns.
TEST_F(SkyPagesTest, AGsvWithAnEmptyLastFieldReachesThePages) {
    PagesSink sink(m_signal, m_satellite, true);
    CSentencePipeline pipeline(sink);
    auto* box = qobject_cast<QLineEdit*>(CDialogBuilder::Find(&m_signal, 1030));
    ASSERT_NE(box, nullptr);
    Feed(pipeline, {"$GPGSV,1,1,01,05,40,083,46,"});
    EXPECT_EQ(box->text(), "05");
    EXPECT_EQ(pipeline.Sky().satellites.size(), 1u);
    Feed(pipeline, {"$GPGSV,1,1,00,"});
    EXPECT_EQ(box->text(), "");
    EXPECT_TRUE(pipeline.Sky().satellites.empty());
}

}  // namespace
