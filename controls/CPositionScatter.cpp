/*
 * Plots fixes as dots about a centre, with the two CEP circles, at a scale that fits the data.
 * SetData copies the points into parallel arrays, settles the radius and asks for a repaint; Draw
 * then derives the pixel scale from that radius and the area it is given. paintEvent only calls
 * Draw with the widget's own size, so another painter can get the same plot at another size.
 */
#include "controls/CPositionScatter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace {

// Room for the axis labels round the square.
constexpr int kMargin = 16;

// The plot's radius (1, 2 or 5 times a power of ten): "0.05 m", "20 m",
// "5 km", "5000 km"; never in exponent notation.
QString Metres(double m) {
    if (m >= 1000.0) {
        // Whole kilometres are shown without decimals: 5000 gives "5 km", 1500 gives "1.5 km".
        const double km = m / 1000.0;
        return QStringLiteral("%1 km").arg(km, 0, 'f', km == std::floor(km) ? 0 : 1);
    }
    // Three significant digits hold a radius of 1 to 500 m without an exponent. Below 1 m fixed
    // decimals take over: one for 0.2, two for 0.05.
    return m >= 1.0 || m == 0.0 ? QStringLiteral("%1 m").arg(m, 0, 'g', 3)
                                : QStringLiteral("%1 m").arg(m, 0, 'f', m >= 0.1 ? 1 : 2);
}

}  // namespace

QString CPositionScatter::ScaleText() const {
    return Metres(m_radius);
}

CPositionScatter::CPositionScatter(QWidget* pParent) : QWidget(pParent) {
    setObjectName(QStringLiteral("positionScatter"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CPositionScatter::SetData(const std::vector<AccuracyPoint>& points,
                               std::optional<double> cep50, std::optional<double> cep95) {
    // The three vectors share one index and must stay equally long, since Draw reads them at the
    // same i.
    m_east.clear();
    m_north.clear();
    m_twoD.clear();
    m_east.reserve(points.size());
    m_north.reserve(points.size());
    for (const AccuracyPoint& p : points) {
        m_east.push_back(p.east);
        m_north.push_back(p.north);
        m_twoD.push_back(p.mode == FixRecord::Mode::Fix2D);
    }
    m_cep50 = cep50;
    m_cep95 = cep95;
    // CEP95 takes part so that its circle fits as well as the points; an unset one counts as 0.
    m_radius = FitRadius(m_east, m_north, cep95.value_or(0.0));
    update();
}

ScatterScale CPositionScatter::Scale(QSize area) const {
    // The floor of 1 keeps the side positive in a tiny area. For 260 by 200 the side is 200 - 32 =
    // 168, with left 46 and top 16, which centres the square.
    const double side = std::max(1, std::min(area.width(), area.height()) - 2 * kMargin);
    const double left = (area.width() - side) / 2.0;
    const double top = (area.height() - side) / 2.0;
    return MakeScatterScale(left, top, side, m_radius);
}

void CPositionScatter::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    Draw(p, size());
}

void CPositionScatter::Draw(QPainter& p, QSize area) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRect(QPoint(0, 0), area), Qt::white);
    p.setFont(font());
    const ScatterScale s = Scale(area);
    const double r = m_radius * s.pixelsPerMetre;
    // The frame, the cross through the centre and a ring at half the radius.
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
    p.drawRect(QRectF(s.cx - r, s.cy - r, 2 * r, 2 * r));
    p.drawLine(QPointF(s.cx - r, s.cy), QPointF(s.cx + r, s.cy));
    p.drawLine(QPointF(s.cx, s.cy - r), QPointF(s.cx, s.cy + r));
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
    p.drawEllipse(QPointF(s.cx, s.cy), r / 2, r / 2);
    p.setPen(Qt::black);
    const QFontMetrics fm(font());
    p.drawText(QRectF(s.cx + r - 60, s.cy - r - kMargin, 60, kMargin), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("N ") + ScaleText());
    p.drawText(QRectF(s.cx + r + 2, s.cy - fm.height() / 2.0, kMargin, fm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("E"));

    // The points: 3D in blue, 2D in orange, each a small dot.
    for (const bool twoD : {false, true}) {
        // One batch per colour, with 2D second, so orange dots lie over blue ones where they meet.
        QPolygonF dots;
        for (std::size_t i = 0; i < m_east.size(); ++i) {
            if (m_twoD[i] == twoD) {
                dots << QPointF(s.X(m_east[i]), s.Y(m_north[i]));
            }
        }
        p.setPen(QPen(QColor::fromRgba(twoD ? kPoint2d : kPoint3d), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPoints(dots);
    }
    // The circles, over the points.
    const std::pair<std::optional<double>, QRgb> circles[] = {{m_cep50, kCep50}, {m_cep95, kCep95}};
    for (const auto& [radius, colour] : circles) {
        if (radius && *radius > 0.0) {
            p.setPen(QPen(QColor::fromRgba(colour), 2));
            // Without a brush the circles leave the dots beneath them visible.
            p.setBrush(Qt::NoBrush);
            const double pixels = *radius * s.pixelsPerMetre;
            p.drawEllipse(QPointF(s.cx, s.cy), pixels, pixels);
        }
    }
    // The centre.
    p.setPen(QPen(Qt::black, 1.5));
    // This cross is sized in pixels, so it stays the same at any scale.
    p.drawLine(QPointF(s.cx - 5, s.cy - 5), QPointF(s.cx + 5, s.cy + 5));
    p.drawLine(QPointF(s.cx - 5, s.cy + 5), QPointF(s.cx + 5, s.cy - 5));
}
