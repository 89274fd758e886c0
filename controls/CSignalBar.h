#pragma once

#include <QWidget>

#include "controls/PaintTypes.h"
#include "controls/SatelliteColour.h"

// A vertical level bar: one satellite's signal-to-noise ratio as a column
// filled with a fixed colour gradient, the value written in white just inside
// the top of the column. A value outside the range shows an empty column.
class CSignalBar : public QWidget {
    Q_OBJECT
public:
    explicit CSignalBar(QWidget* pParent = nullptr);

    // Stores the bounds and sets the value to the lower bound; no repaint.
    void SetRange(int lower, int upper);

    // Stores the value as given (no clamping) and requests a repaint.
    bool SetPos(int pos);

    int GetPos() const { return m_nPos; }
    int GetLower() const { return m_nLower; }
    int GetUpper() const { return m_nUpper; }

    // The bar colour; the owner assigns it, it shows at the next paint.
    Colour m_crBar = kUsedIn3dFix;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnPaint();

    // A level control's range before anyone sets it.
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
};
