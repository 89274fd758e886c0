/*
 * Paints a gradient bar whose height follows a position, and writes that position as a number.
 * SetRange puts the position back to the lower bound, so SetPos has to come after it; SetPos
 * stores the value unclamped and asks for the repaint that ends in OnPaint.
 */
#include "controls/CSignalBar.h"

#include <QColor>
#include <QPainter>
#include <QString>

#include "controls/SignalBarArithmetic.h"

namespace {
QColor ToQColor(Colour c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

QRect ToQRect(const PaintRect& r) {
    // QRect is built from a width and height, so right and bottom are exclusive: left 2 and right
    // 10 cover 8 pixels.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
}  // namespace

CSignalBar::CSignalBar(QWidget* pParent) : QWidget(pParent) {}

void CSignalBar::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = lower;
}

bool CSignalBar::SetPos(int pos) {
    m_nPos = pos;
    update();
    return true;
}

void CSignalBar::paintEvent(QPaintEvent*) {
    OnPaint();
}

void CSignalBar::OnPaint() {
    QPainter painter(this);
    const int width = this->width();
    const int height = this->height();
    const QColor background = ToQColor(kSignalBackground);
    // A position outside the range means no bar and no number, only the background.
    if (m_nPos < m_nLower || m_nPos > m_nUpper) {
        painter.fillRect(rect(), background);
        return;
    }
    const int h = BarHeight(m_nPos, m_nUpper, height);
    const PaintRect bar = BarRect(width, height, h);
    for (const GradientBand& band : GradientBands(bar, m_crBar, LightenColor(m_crBar))) {
        painter.fillRect(ToQRect(band.rect), ToQColor(band.colour));
    }
    // Covers the bands that began above the bar.
    painter.fillRect(ToQRect({0, 0, width, bar.top}), background);

    const QRect text = ToQRect(BarTextRect(width, height, h));
    if (text.height() <= 0) {
        return;
    }
    painter.setPen(Qt::white);
    // Clipping keeps the digits inside the text area when it is too low for them.
    painter.setClipRect(text);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     QString::number(m_nPos));
}
