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

    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    for (const PaintRect& ring : RingRects(w, h)) {
        painter.drawEllipse(EllipseBox(ring));
    }
    for (const PlotLine& line : DiameterLines(w, h)) {
        painter.drawLine(line.from.x, line.from.y, line.to.x, line.to.y);
    }

    if (m_bSkyMode) {
        PaintSky(painter, w, h);
        return;
    }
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

void PaintMark(QPainter& painter, MarkShape shape, QPoint centre, int r) {
    if (shape == MarkShape::kCircle) {
        painter.drawEllipse(centre, r, r);
    } else {
        painter.drawPolygon(MarkPolygon(shape, centre, r));
    }
}
}  // namespace

void CSkyView::PaintSky(QPainter& painter, int w, int h) {
    const bool letters = ShowsSystemLetters(m_sky);
    QFont font = PrnFont(this->font());
    font.setPixelSize(std::min(font.pixelSize(), 10));
    painter.setFont(font);
    for (const SkySatellite& sat : m_sky.satellites) {
        if (sat.elevation < 0 || sat.azimuth < 0) {
            continue;  // the receiver did not say where it stands
        }
        const PaintPoint p = SatellitePoint(w, h, static_cast<std::uint16_t>(sat.elevation),
                                            static_cast<std::uint16_t>(sat.azimuth));
        // With several constellations the outline is the constellation's
        // colour, as in the legend; the fill keeps the colour of its use.
        painter.setPen(letters ? QPen(ToQColor(SystemColour(sat.system)), kOutlineWidth)
                               : QPen(Qt::white, 1));
        painter.setBrush(ToQColor(SatelliteColour(sat.used, m_fixMode)));
        PaintMark(painter, letters ? SystemShape(sat.system) : MarkShape::kCircle, QPoint(p.x, p.y),
                  11);
        painter.setPen(QPen(Qt::white, 1));
        const QRect box(p.x - 14, p.y - 7, 28, 14);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromStdString(SatelliteLabel(sat, letters)));
    }
    if (!letters) {
        return;
    }
    // The legend, top left: each constellation's mark and name.
    int y = 4;
    for (GnssSystem system : SystemsInSky(m_sky)) {
        // The mark as on the plot: its shape, outlined in its colour; the
        // fill tells the use, so none here.
        painter.setPen(QPen(ToQColor(SystemColour(system)), kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        PaintMark(painter, SystemShape(system), QPoint(10, y + 6), 5);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawText(QRect(20, y, 90, 13), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 %2").arg(QChar(SystemLetter(system)),
                                                     QString::fromLatin1(SystemName(system))));
        y += 14;
    }
}
