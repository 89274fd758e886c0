/*
 * Draws each satellite of a sky as a column of signal bars in rows, with a fixed legend below and
 * a scroll bar when the rows are taller than the widget. SetSky copies the data, then Lay works
 * out the content height and the scroll range; painting rebuilds the grid from the stored sky and
 * that height. Both must use the same minimum bar width and letter flag, and Lay has to run after
 * a change of sky or size. The scroll bar's value holds the scroll position, and a change of it
 * just repaints.
 */
#include "controls/CSkySignalView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QString>
#include <QStyle>
#include <QWheelEvent>

#include "controls/SatelliteColour.h"
#include "controls/SignalBarArithmetic.h"
#include "controls/SkyDisplay.h"

namespace {
QColor ToQColor(Colour c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

QRect ToQRect(const PaintRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// One bar as the signal bar draws it: the gradient of its colour, the value
// in white inside its top.
void PaintBar(QPainter& painter, const PaintRect& area, int snr, Colour colour) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // The scale runs from 0 to 60; a value outside it leaves the column empty, without a number.
    if (snr < 0 || snr > 60 || width <= 0 || height <= 0) {
        return;
    }
    const int h = BarHeight(snr, 60, height);
    const PaintRect bar = BarRect(width, height, h);
    painter.save();
    painter.translate(area.left, area.top);
    // Intersecting keeps the clip that paintEvent set above the legend; replacing it would let
    // scrolled bars show between the legend boxes.
    painter.setClipRect(QRect(0, bar.top, width, height - bar.top), Qt::IntersectClip);
    for (const GradientBand& band : GradientBands(bar, colour, LightenColor(colour))) {
        painter.fillRect(ToQRect(band.rect), ToQColor(band.colour));
    }
    const QRect text = ToQRect(BarTextRect(width, height, h));
    if (text.height() > 0) {
        painter.setPen(Qt::white);
        painter.setClipRect(text, Qt::IntersectClip);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         QString::number(snr));
    }
    painter.restore();
}
}  // namespace

namespace {
QFont SmallFont(const QFont& base) {
    QFont small = base;
    // Sized in pixels because the rows and labels it must fit are measured in pixels too.
    small.setPixelSize(11);
    return small;
}

QFont TinyFont(const QFont& base) {
    QFont tiny = base;
    // Follows the height of the name line, which must stay above 2 for the size to be valid.
    tiny.setPixelSize(kBandLabelHeight - 2);
    return tiny;
}
}  // namespace

CSkySignalView::CSkySignalView(QWidget* pParent) : QWidget(pParent) {
    // Qt does not erase the background with this attribute, so paintEvent must fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->hide();
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] { update(); });
}

void CSkySignalView::SetSky(const GnssSky& sky, std::uint8_t fixMode) {
    m_sky = sky;
    m_fixMode = fixMode;
    Lay();
    update();
}

int CSkySignalView::MinBarWidth() const {
    // Each band's bar holds its value ("46") and its name ("B2a") under it.
    std::size_t bands = 1;
    // Values drawn lie in 0 to 60, so two digits are the widest number a bar has to hold.
    int widest = QFontMetrics(SmallFont(font())).horizontalAdvance(QStringLiteral("00"));
    const QFontMetrics tiny(TinyFont(font()));
    for (const SkySatellite& sat : m_sky.satellites) {
        bands = std::max(bands, sat.snr.size());
        // Names are drawn only for satellites with several bands, so a single band's name needs no
        // room.
        if (sat.snr.size() > 1) {
            for (const BandSnr& snr : sat.snr) {
                widest = std::max(widest, tiny.horizontalAdvance(QString::fromStdString(snr.band)));
            }
        }
    }
    const int n = static_cast<int>(bands);
    // Each band takes its text and 3 pixels, less one at the end: two bands with text 14 wide need
    // 2 * 17 - 1 = 33.
    return std::max(kMinBarWidth, n * (widest + 3) - 1);
}

int CSkySignalView::GridWidth() const {
    // isVisibleTo also answers correctly while this widget itself is not shown yet, when isVisible
    // would be false.
    return m_scroll->isVisibleTo(this) ? width() - m_scroll->width() : width();
}

void CSkySignalView::Lay() {
    const bool letters = ShowsSystemLetters(m_sky);
    const int count = static_cast<int>(m_sky.satellites.size());
    const int minBar = MinBarWidth();
    // First try the full width, as if no scroll bar were needed.
    m_contentHeight = SignalContentHeight(width(), height(), count, letters, minBar);
    if (m_contentHeight <= height()) {
        m_scroll->hide();
        // Back to the top, since paintEvent shifts the rows by this value even when the bar is
        // hidden.
        m_scroll->setValue(0);
        return;
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // The bar narrows the grid, which can mean more rows, so the height is worked out again before
    // the range is set.
    m_contentHeight = SignalContentHeight(width() - bar, height(), count, letters, minBar);
    const int legend = letters ? kLegendHeight : 0;
    m_scroll->setGeometry(width() - bar, 0, bar, height() - legend);
    // With content 500 high in a widget of 300 the range is 0 to 200, and at 200 the content's
    // bottom meets the widget's.
    m_scroll->setRange(0, m_contentHeight - height());
    m_scroll->setPageStep(height() - legend);
    m_scroll->setSingleStep(kMinSignalRow / 3);
    m_scroll->show();
}

void CSkySignalView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Lay();
}

void CSkySignalView::wheelEvent(QWheelEvent* event) {
    if (m_scroll->isVisibleTo(this)) {
        QCoreApplication::sendEvent(m_scroll, event);
        return;
    }
    // With nothing to scroll, the default handling lets a parent take the wheel.
    QWidget::wheelEvent(event);
}

void CSkySignalView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(kSignalBackground));
    const bool letters = ShowsSystemLetters(m_sky);
    // Before the first layout the content height is 0, so the widget's height serves as the least.
    const std::vector<SignalCell> cells =
        SignalGrid(GridWidth(), std::max(m_contentHeight, height()),
                   static_cast<int>(m_sky.satellites.size()), letters, MinBarWidth());
    const QFont small = SmallFont(font());
    const QFont tiny = TinyFont(font());
    painter.setFont(small);
    // The rows scroll above the legend.
    painter.save();
    // Set before the translation, so the clip stays fixed in the widget while the rows move under
    // it.
    painter.setClipRect(QRect(0, 0, GridWidth(), height() - (letters ? kLegendHeight : 0)));
    painter.translate(0, -m_scroll->value());
    const bool bandLine = HasSeveralBands(m_sky);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const SkySatellite& sat = m_sky.satellites[i];
        const Colour colour = SatelliteColour(sat.used, m_fixMode);
        const BandCell cell = SplitBandLine(cells[i].bar, bandLine);
        // A satellite without bands still counts as one here; it gets no bar, but its label is
        // drawn.
        const int bands = static_cast<int>(std::max<std::size_t>(sat.snr.size(), 1));
        const std::vector<PaintRect> bars = BandBars(cell.bars, bands);
        for (std::size_t b = 0; b < sat.snr.size(); ++b) {
            PaintBar(painter, bars[b], sat.snr[b].snr, colour);
        }
        if (sat.snr.size() > 1 && cell.names.bottom > cell.names.top) {
            // Each band's name under its bar.
            painter.setFont(tiny);
            painter.setPen(Qt::black);
            const std::vector<PaintRect> names = BandBars(cell.names, bands);
            for (std::size_t b = 0; b < sat.snr.size(); ++b) {
                // One pixel more on each side lets a tight name reach into the gap between bars.
                const QRect at = ToQRect(names[b]).adjusted(-1, 0, 1, 0);
                painter.save();
                painter.setClipRect(ToQRect(cell.names), Qt::IntersectClip);
                painter.drawText(at, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                                 QString::fromStdString(sat.snr[b].band));
                painter.restore();
            }
            painter.setFont(small);
        }
        const QRect label = ToQRect(cells[i].label);
        painter.setPen(Qt::black);
        painter.setBrush(ToQColor(letters ? SystemColour(sat.system) : kSignalBackground));
        // A one-pixel outline falls on the row and column past the rectangle's size, hence one
        // less each way.
        painter.drawRect(label.adjusted(0, 0, -1, -1));
        painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromStdString(SatelliteLabel(sat, letters)));
    }
    // Drops the clip and the scroll shift, so the legend stays in place.
    painter.restore();
    if (!letters) {
        return;
    }
    // The legend: a labelled box of each constellation present.
    int x = 5;
    const int y = height() - kLegendHeight + 2;
    const QFontMetrics metrics(small);
    for (GnssSystem system : SystemsInSky(m_sky)) {
        const QString text = QStringLiteral("%1 %2").arg(QChar(SystemLetter(system)),
                                                         QString::fromLatin1(SystemName(system)));
        const int w = metrics.horizontalAdvance(text) + 10;
        const QRect box(x, y, w, kLegendHeight - 4);
        painter.setPen(Qt::black);
        painter.setBrush(ToQColor(SystemColour(system)));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
        // A name 40 wide gets a box of 50, so the second box starts at 5 + 50 + 6 = 61.
        x += w + 6;
    }
}
