#pragma once

#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "nmea/GnssSky.h"

class QTableWidget;
class QTableWidgetItem;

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

    // The table follows the sky at most every refresh interval (a fast
    // receiver changes the sky many times a second): shown, a change is
    // shown at once when the last one is an interval ago, else when the
    // interval is over; behind another tab the latest sky is shown an
    // interval later, and at once when the page is shown. A satellite keeps
    // its row (only the texts that changed are set), so the user's sorting
    // and selection stay as they are.
    void UpdateSky(const GnssSky& sky);
    // Empties the table at once.
    void Clear();

    static constexpr int kRefreshIntervalMs = 250;
    // 0: every change is shown at once while the page is shown.
    void SetRefreshInterval(int ms) { m_nRefreshMs = ms; }

    QTableWidget* Table() const { return m_pTable; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Fill(const GnssSky& sky);
    void FillPending();
    void SetHeaders(const std::vector<std::string>& headers);
    // Every column as wide as its header and its cells need: an equal share
    // of the width while that is enough for each (as always), else each what
    // it needs and an equal part of what is left (scrolling where even that
    // is too wide).
    void FitColumns();

    QTableWidget* m_pTable = nullptr;
    std::vector<std::string> m_headers;  // as shown
    GnssSky m_pendingSky;
    bool m_bPending = false;
    int m_nRefreshMs = kRefreshIntervalMs;
    QElapsedTimer m_sinceFill;
    QTimer m_refresh;
};
