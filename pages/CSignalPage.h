#pragma once

#include <cstdint>

#include <QWidget>

#include "nmea/GnssSky.h"
#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"

class CSignalBar;
class CSkySignalView;
class QLineEdit;

// The "Signal" page: twelve signal bars with the satellite numbers under them.
// (Public API used by the main dialog.)
class CSignalPage : public QWidget {
    Q_OBJECT
public:
    CSignalPage();
    ~CSignalPage() override;

    // Makes the page from template 131 as a hidden child of pParent.
    bool Create(QWidget* pParent);

    // Keeps the fix mode and the used list; they colour the next satellites.
    void UpdateGsa(const GsaInfo& gsa);

    // Stores the message's satellites in their columns (message 1 empties them
    // first) and refreshes all columns on the last message of a group.
    void UpdateGsv(const GsvInfo& gsv);

    // The sky of all constellations: while it holds more than GPS or more
    // than twelve satellites, a bar for each of them covers the twelve
    // columns; otherwise the twelve columns show as they are.
    void UpdateSky(const GnssSky& sky);
    bool ShowsSky() const;

    // Empties every column.
    void Clear();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnPaint();
    void OnSize(int cx, int cy);
    bool IsPrnUsed(std::uint8_t prn) const;

    CSignalBar* m_pBar[12] = {};
    QLineEdit* m_pEditPrn[12] = {};
    std::uint8_t m_usedPrns[12] = {};
    std::uint8_t m_fixMode = 0;
    std::uint8_t m_slotPrn[12] = {};
    std::uint16_t m_slotSnr[12] = {};
    CSkySignalView* m_pSkyView = nullptr;
};
