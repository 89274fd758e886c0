#include "controls/CSkyView.h"

#include <algorithm>
#include <cstring>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QString>

#include "controls/SatelliteColour.h"
#include "controls/SatelliteSlots.h"
#include "controls/SkyDisplay.h"
#include "controls/SkyPlotLayout.h"
#include "controls/SkyViewArithmetic.h"

namespace {
QColor ToQColor(Colour c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// An ellipse inside [left, right) x [top, bottom), its outline on the last
// pixel row and column inside, as the platform drew it.
QRect EllipseBox(const PaintRect& r) {
    return QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
}

// The bold dialog font whose cell (ascent + descent) is at most 11 pixels.
QFont PrnFont(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    for (int size = 11; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= 11) {
            break;
        }
    }
    return font;
}
}  // namespace

CSkyView::CSkyView(QWidget* pParent) : QWidget(pParent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSkyView::UpdateGsa(const GsaInfo& gsa) {
    m_fixMode = gsa.fixMode;
    std::memcpy(m_usedPrns, gsa.prn, sizeof m_usedPrns);
}

void CSkyView::UpdateGsv(const GsvInfo& gsv) {
    if (gsv.messageNumber == 1) {
        std::fill(std::begin(m_entries), std::end(m_entries), SkyViewEntry{});
    }
    for (int i = 0; i < 4; ++i) {
        const GsvSatellite& sat = gsv.sat[i];
        const int k = SatelliteSlot(gsv.messageNumber, i);
        if (sat.prn == 0 || k < 0) {
            continue;
        }
        m_entries[k] = {sat.prn, sat.elevation, sat.azimuth,
                        SatelliteColour(IsPrnUsed(sat.prn), m_fixMode)};
    }
    if (CompletesShownGroup(gsv)) {
        update();
    }
}

void CSkyView::UpdateSky(const GnssSky& sky) {
    const bool skyMode = NeedsSkyDisplay(sky);
    if (!skyMode && !m_bSkyMode) {
        return;  // the twelve GPS entries show it
    }
    m_bSkyMode = skyMode;
    m_sky = sky;
    update();
}

void CSkyView::Clear() {
    m_bSkyMode = false;
    m_sky = GnssSky{};
    std::fill(std::begin(m_entries), std::end(m_entries), SkyViewEntry{});
    std::fill(std::begin(m_usedPrns), std::end(m_usedPrns), std::uint8_t{0});
    m_fixMode = 0;
    update();
}

bool CSkyView::IsPrnUsed(std::uint8_t prn) const {
    return IsPrnInUsedList(m_usedPrns, prn);
}

void CSkyView::paintEvent(QPaintEvent*) {
    OnPaint();
}

void CSkyView::OnPaint() {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::black);

    if (m_bSkyMode) {
        PaintSky(painter);
        return;
    }
    PaintRings(painter, w, h);
    painter.setFont(PrnFont(font()));
    for (const SkyViewEntry& entry : m_entries) {
        if (entry.prn == 0) {
            continue;
        }
        const PaintRect disc = DiscRect(SatellitePoint(w, h, entry.elevation, entry.azimuth));
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(ToQColor(entry.colour));
        painter.drawEllipse(EllipseBox(disc));
        const QRect box(disc.left, disc.top, disc.right - disc.left, disc.bottom - disc.top);
        painter.setClipRect(box);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::asprintf("%02d", entry.prn));
        painter.setClipping(false);
    }
}

namespace {
// The outline of a mark of the given shape around centre, r pixels out.
QPolygon MarkPolygon(MarkShape shape, QPoint c, int r) {
    switch (shape) {
        case MarkShape::kSquare:
            return QPolygon(QRect(c.x() - r + 1, c.y() - r + 1, 2 * r - 2, 2 * r - 2));
        case MarkShape::kDiamond:
            return QPolygon({c + QPoint(0, -r - 2), c + QPoint(r + 2, 0), c + QPoint(0, r + 2),
                             c + QPoint(-r - 2, 0)});
        case MarkShape::kTriangleUp:
            return QPolygon({c + QPoint(0, -r - 3), c + QPoint(r + 3, r), c + QPoint(-r - 3, r)});
        case MarkShape::kTriangleDown:
            return QPolygon({c + QPoint(-r - 3, -r), c + QPoint(r + 3, -r), c + QPoint(0, r + 3)});
        case MarkShape::kHexagon: {
            const int q = r / 2;
            return QPolygon({c + QPoint(-q, -r), c + QPoint(q, -r), c + QPoint(r, 0),
                             c + QPoint(q, r), c + QPoint(-q, r), c + QPoint(-r, 0)});
        }
        case MarkShape::kCircle:
            break;
    }
    return {};
}

// The outline of a constellation's mark.
constexpr int kOutlineWidth = 2;
// From the centre of a mark on the plot to its edge: 11 pixels, less on a
// plot too small for so many (7 at 250 pixels or less).
int MarkRadius(int plotSide) {
    return std::clamp(plotSide / 24, 7, 11);
}
// A legend line's name, after its mark.
constexpr int kLegendTextLeft = 17;

void PaintMark(QPainter& painter, MarkShape shape, QPoint centre, int r) {
    if (shape == MarkShape::kCircle) {
        painter.drawEllipse(centre, r, r);
    } else {
        painter.drawPolygon(MarkPolygon(shape, centre, r));
    }
}
}  // namespace

void CSkyView::PaintRings(QPainter& painter, int w, int h) {
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    for (const PaintRect& ring : RingRects(w, h)) {
        painter.drawEllipse(EllipseBox(ring));
    }
    for (const PlotLine& line : DiameterLines(w, h)) {
        painter.drawLine(line.from.x, line.from.y, line.to.x, line.to.y);
    }
}

QFont CSkyView::SkyFont() const {
    QFont font = PrnFont(this->font());
    font.setPixelSize(std::min(font.pixelSize(), 10));
    return font;
}

QString CSkyView::LegendText(GnssSystem system) {
    return QStringLiteral("%1 %2").arg(QChar(SystemLetter(system)),
                                       QString::fromLatin1(SystemName(system)));
}

int CSkyView::LegendLineWidth() const {
    const QFontMetrics metrics(SkyFont());
    int widest = 0;
    for (GnssSystem system : SystemsInSky(m_sky)) {
        widest = std::max(widest, metrics.horizontalAdvance(LegendText(system)));
    }
    return kLegendTextLeft + widest + 2;
}

int CSkyView::LegendRoom() const {
    return m_bSkyMode && ShowsSystemLetters(m_sky) ? SkyLegendRoom(LegendLineWidth()) : 0;
}

SkyPlotLayout CSkyView::Layout() const {
    const bool legend = m_bSkyMode && ShowsSystemLetters(m_sky);
    if (!legend) {
        return {PlotSquare(width(), height()), {}, 1};
    }
    return LayOutSkyPlot(width(), height(), static_cast<int>(SystemsInSky(m_sky).size()),
                         LegendLineWidth());
}

QRect CSkyView::PlotRect() const {
    const PaintRect plot = Layout().plot;
    return QRect(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
}

QRect CSkyView::LegendRect() const {
    const PaintRect legend = Layout().legend;
    return QRect(legend.left, legend.top, legend.right - legend.left, legend.bottom - legend.top);
}

void CSkyView::PaintSky(QPainter& painter) {
    const bool letters = ShowsSystemLetters(m_sky);
    const SkyPlotLayout layout = Layout();
    // The plot is drawn in its own square: the whole view without a legend,
    // as the twelve GPS entries are; beside the legend or over it with one.
    const int w = letters ? layout.plot.right - layout.plot.left : width();
    const int h = letters ? layout.plot.bottom - layout.plot.top : height();
    const QPoint origin = letters ? QPoint(layout.plot.left, layout.plot.top) : QPoint(0, 0);
    painter.save();
    painter.translate(origin);
    PaintRings(painter, w, h);
    const QFont font = SkyFont();
    painter.setFont(font);
    const int markRadius = MarkRadius(std::min(w, h));
    std::vector<const SkySatellite*> shown;
    std::vector<PaintPoint> points;
    for (const SkySatellite& sat : m_sky.satellites) {
        if (sat.elevation < 0 || sat.azimuth < 0) {
            continue;  // the receiver did not say where it stands
        }
        shown.push_back(&sat);
        points.push_back(SatellitePoint(w, h, static_cast<std::uint16_t>(sat.elevation),
                                        static_cast<std::uint16_t>(sat.azimuth)));
    }
    const QFontMetrics metrics(font);
    int labelWidth = 0;
    for (const SkySatellite* sat : shown) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::fromStdString(
                                              SatelliteLabel(*sat, letters))));
    }
    const PaintRect area{-origin.x(), -origin.y(), width() - origin.x(), height() - origin.y()};
    std::vector<PaintRect> taken;
    if (letters) {
        taken.push_back({layout.legend.left - origin.x(), layout.legend.top - origin.y(),
                         layout.legend.right - origin.x(), layout.legend.bottom - origin.y()});
    }
    const int reach = markRadius + 2;
    const std::vector<PaintRect> labels =
        PlaceSkyLabels(points, reach, labelWidth + 2, metrics.height(), area, taken);
    // A label set apart from its mark has a line to it, under the marks.
    painter.setPen(QPen(QColor(160, 160, 160), 1));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const PaintRect& l = labels[i];
        const QPoint mark(points[i].x, points[i].y);
        const QPoint near(std::clamp(mark.x(), l.left, l.right - 1),
                          std::clamp(mark.y(), l.top, l.bottom - 1));
        const QPoint apart = near - mark;
        if (apart.x() * apart.x() + apart.y() * apart.y() > (reach + 2) * (reach + 2)) {
            painter.drawLine(mark, near);
        }
    }
    // Every mark, then every label over them, each where no other label
    // hides it.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const SkySatellite& sat = *shown[i];
        // With several constellations the outline is the constellation's
        // colour, as in the legend; the fill keeps the colour of its use.
        painter.setPen(letters ? QPen(ToQColor(SystemColour(sat.system)), kOutlineWidth)
                               : QPen(Qt::white, 1));
        painter.setBrush(ToQColor(SatelliteColour(sat.used, m_fixMode)));
        PaintMark(painter, letters ? SystemShape(sat.system) : MarkShape::kCircle,
                  QPoint(points[i].x, points[i].y), markRadius);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const PaintRect& l = labels[i];
        const QRect box(l.left, l.top, l.right - l.left, l.bottom - l.top);
        if (!box.contains(points[i].x, points[i].y)) {
            painter.fillRect(box, Qt::black);  // beside the mark: readable over the rings
        }
        painter.setPen(QPen(Qt::white, 1));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromStdString(SatelliteLabel(*shown[i], letters)));
    }
    painter.restore();
    if (!letters) {
        return;
    }
    painter.setFont(font);
    // The legend: each constellation's mark and name, a line each, in one
    // column beside the plot or in columns under it.
    const int columns = std::max(layout.legendColumns, 1);
    const int columnWidth = (layout.legend.right - layout.legend.left + kSkyLegendGap) / columns;
    int k = 0;
    for (GnssSystem system : SystemsInSky(m_sky)) {
        const int x = layout.legend.left + (k % columns) * columnWidth;
        const int y = layout.legend.top + (k / columns) * kSkyLegendLine;
        // The mark as on the plot: its shape, outlined in its colour; the
        // fill tells the use, so none here.
        painter.setPen(QPen(ToQColor(SystemColour(system)), kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        PaintMark(painter, SystemShape(system), QPoint(x + 7, y + 7), 5);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawText(QRect(x + kLegendTextLeft, y, columnWidth - kLegendTextLeft, kSkyLegendLine),
                         Qt::AlignLeft | Qt::AlignVCenter, LegendText(system));
        ++k;
    }
}
