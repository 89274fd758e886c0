#pragma once

#include <QTimer>
#include <QWidget>

#include "nmea/GnssSky.h"

class QTableWidget;

// The "Table" page: every satellite in view in a row (constellation, number,
// elevation, azimuth, SNR per band, used), sortable by any column, updated
// with the sky as the other pages are.
class CSatelliteTablePage : public QWidget {
    Q_OBJECT
public:
    CSatelliteTablePage();
    ~CSatelliteTablePage() override;

    // Makes the page as a hidden child of pParent.
    bool Create(QWidget* pParent);

    // Shown at once while the page is shown; behind another tab the table
    // follows at most every kHiddenRefreshMs (a fast receiver changes the sky
    // many times a second), and at once when the page is shown.
    void UpdateSky(const GnssSky& sky);
    void Clear();

    static constexpr int kHiddenRefreshMs = 250;

    QTableWidget* Table() const { return m_pTable; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Fill(const GnssSky& sky);
    void FillPending();

    QTableWidget* m_pTable = nullptr;
    GnssSky m_pendingSky;
    bool m_bPending = false;
    QTimer m_hiddenRefresh;
};
