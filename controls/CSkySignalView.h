#pragma once

#include <cstdint>

#include <QWidget>

#include "nmea/GnssSky.h"

// The Signal page's bars for a sky of more than twelve satellites or more
// than GPS: one column per satellite in view, in rows when they do not fit in
// one, each with its label (constellation letter and number) and one bar per
// band; a legend of the constellations at the bottom.
class CSkySignalView : public QWidget {
    Q_OBJECT
public:
    explicit CSkySignalView(QWidget* pParent = nullptr);

    // The satellites to show; fixMode colours the used ones as on the bars.
    void SetSky(const GnssSky& sky, std::uint8_t fixMode);

    const GnssSky& Sky() const { return m_sky; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GnssSky m_sky;
    std::uint8_t m_fixMode = 0;
};
