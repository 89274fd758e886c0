#pragma once

#include <cstdint>

#include <QWidget>

#include "nmea/GnssSky.h"

class QScrollBar;

// The Signal page's bars for a sky of more than twelve satellites or more
// than GPS: one column per satellite in view, in rows when they do not fit in
// one, each with its label (constellation letter and number) and one bar per
// band, each band's bar as wide as its name; a legend of the constellations
// at the bottom. Rows that would be too short to read keep their height and
// scroll above the legend (a small screen).
class CSkySignalView : public QWidget {
    Q_OBJECT
public:
    explicit CSkySignalView(QWidget* pParent = nullptr);

    // The satellites to show; fixMode colours the used ones as on the bars.
    void SetSky(const GnssSky& sky, std::uint8_t fixMode);

    const GnssSky& Sky() const { return m_sky; }
    // The scroll bar beside the rows; hidden while they fit.
    QScrollBar* ScrollBar() const { return m_scroll; }
    // The narrowest a satellite's column may be for this sky, and the width
    // and height the rows are laid out in.
    int MinBarWidth() const;
    int GridWidth() const;
    int ContentHeight() const { return m_contentHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Lay();

    GnssSky m_sky;
    std::uint8_t m_fixMode = 0;
    QScrollBar* m_scroll = nullptr;
    int m_contentHeight = 0;
};
