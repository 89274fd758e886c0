#include "controls/CSkyView.h"

#include <algorithm>
#include <cstring>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "controls/SatelliteColour.h"
#include "controls/SatelliteSlots.h"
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

void CSkyView::Clear() {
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
