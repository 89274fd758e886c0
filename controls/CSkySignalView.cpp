#include "controls/CSkySignalView.h"

#include <QPainter>
#include <QString>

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
    if (snr < 0 || snr > 60 || width <= 0 || height <= 0) {
        return;
    }
    const int h = BarHeight(snr, 60, height);
    const PaintRect bar = BarRect(width, height, h);
    painter.save();
    painter.translate(area.left, area.top);
    painter.setClipRect(QRect(0, bar.top, width, height - bar.top));
    for (const GradientBand& band : GradientBands(bar, colour, LightenColor(colour))) {
        painter.fillRect(ToQRect(band.rect), ToQColor(band.colour));
    }
    const QRect text = ToQRect(BarTextRect(width, height, h));
    if (text.height() > 0) {
        painter.setPen(Qt::white);
        painter.setClipRect(text);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         QString::number(snr));
    }
    painter.restore();
}
}  // namespace

CSkySignalView::CSkySignalView(QWidget* pParent) : QWidget(pParent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSkySignalView::SetSky(const GnssSky& sky, std::uint8_t fixMode) {
    m_sky = sky;
    m_fixMode = fixMode;
    update();
}

void CSkySignalView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(kSignalBackground));
    const bool letters = ShowsSystemLetters(m_sky);
    const std::vector<SignalCell> cells =
        SignalGrid(width(), height(), static_cast<int>(m_sky.satellites.size()), letters);
    QFont small = font();
    small.setPixelSize(11);
    QFont tiny = font();
    tiny.setPixelSize(kBandLabelHeight - 2);
    painter.setFont(small);
    const bool bandLine = HasSeveralBands(m_sky);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const SkySatellite& sat = m_sky.satellites[i];
        const Colour colour = SatelliteColour(sat.used, m_fixMode);
        const BandCell cell = SplitBandLine(cells[i].bar, bandLine);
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
                const QRect at = ToQRect(names[b]).adjusted(-1, 0, 1, 0);
                painter.save();
                painter.setClipRect(ToQRect(cell.names));
                painter.drawText(at, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                                 QString::fromStdString(sat.snr[b].band));
                painter.restore();
            }
            painter.setFont(small);
        }
        const QRect label = ToQRect(cells[i].label);
        painter.setPen(Qt::black);
        painter.setBrush(ToQColor(letters ? SystemColour(sat.system) : kSignalBackground));
        painter.drawRect(label.adjusted(0, 0, -1, -1));
        painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromStdString(SatelliteLabel(sat, letters)));
    }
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
        x += w + 6;
    }
}
