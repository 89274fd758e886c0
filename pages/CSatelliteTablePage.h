#pragma once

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

    void UpdateSky(const GnssSky& sky);
    void Clear();

    QTableWidget* Table() const { return m_pTable; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTableWidget* m_pTable = nullptr;
};
