#pragma once

#include <cstdint>
#include <span>

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include "controls/PaintTypes.h"
#include "controls/SkyPlotLayout.h"
#include "nmea/GnssSky.h"
#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"

// One satellite as the sky plot keeps it; prn 0 marks an empty entry.
struct SkyViewEntry {
    std::uint8_t prn = 0;
    std::uint16_t elevation = 0;
    std::uint16_t azimuth = 0;
    Colour colour = 0;  // fixed when the entry is stored

    bool operator==(const SkyViewEntry&) const = default;
};

// The polar sky plot: a black field with white elevation rings and six
// diameters, and a disc with its PRN for every satellite in view, placed by
// azimuth and elevation and coloured by its use in the fix. It keeps its own
// copy of what it draws, so it can repaint at any time.
class QPainter;

class CSkyView : public QWidget {
    Q_OBJECT
public:
    explicit CSkyView(QWidget* pParent = nullptr);

    // Keeps the fix mode and the used list for the entries stored next.
    void UpdateGsa(const GsaInfo& gsa);

    // Stores the message's satellites in their slots (message 1 empties the
    // table first) and repaints after the last message of a group.
    void UpdateGsv(const GsvInfo& gsv);

    // The sky of all constellations. While it holds more than GPS or more
    // than twelve satellites the plot shows it, each constellation with a
    // mark of its own and a legend, in place of the twelve GPS entries.
    // Every label stands where no other label hides it.
    void UpdateSky(const GnssSky& sky);
    bool ShowsSky() const { return m_bSkyMode; }

    // With several constellations the legend stands beside the plot (or under
    // it, where the view is too narrow), never over it: the width it takes
    // beside the plot (0 without a legend), for a page that has room to spare.
    int LegendRoom() const;
    // Where the plot's square and the legend are drawn (the legend empty
    // when there is none).
    QRect PlotRect() const;
    QRect LegendRect() const;

    // Empties the table, the used list and the fix mode, and repaints.
    void Clear();

    bool IsPrnUsed(std::uint8_t prn) const;

    std::span<const SkyViewEntry, 12> Entries() const { return m_entries; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnPaint();
    void PaintRings(QPainter& painter, int w, int h);
    void PaintSky(QPainter& painter);
    QFont SkyFont() const;
    static QString LegendText(GnssSystem system);
    int LegendLineWidth() const;
    SkyPlotLayout Layout() const;

    SkyViewEntry m_entries[12] = {};
    std::uint8_t m_fixMode = 0;
    std::uint8_t m_usedPrns[12] = {};
    GnssSky m_sky;
    bool m_bSkyMode = false;
};
