#pragma once

#include <QWidget>

#include "nmea/GnssSky.h"
#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "nmea/RmcInfo.h"

class CSkyView;
class QLabel;

// The "Satellite" page: the sky plot beside UTC date and time, position, fix
// status and HDOP. (Public API used by the main dialog.)
class CSatellitePage : public QWidget {
    Q_OBJECT
public:
    CSatellitePage();
    ~CSatellitePage() override;

    // Makes the page from template 132 as a hidden child of pParent.
    bool Create(QWidget* pParent);

    // Fix status and HDOP; the used list goes on to the sky plot.
    void UpdateGsa(const GsaInfo& gsa);
    // Goes on to the sky plot.
    void UpdateGsv(const GsvInfo& gsv);
    // UTC date and time, latitude and longitude, whatever the fix status.
    void UpdateRmc(const RmcInfo& rmc);
    // Goes on to the sky plot; while the sky holds more than GPS or more than
    // twelve satellites, the counts in view and used per constellation show
    // below the six rows (closer together when the page is too short for
    // them all). With several constellations the plot's legend takes room
    // beside the plot where the page has it, the rows moving over for it.
    void UpdateSky(const GnssSky& sky);
    // Empties the sky plot and the value texts.
    void Clear();
    // Empties the six value texts; the labels stay.
    void ClearTexts();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSize(int cx, int cy);
    // The counts hidden, the six rows back in their places.
    void HideCounts();

    CSkyView* m_skyView = nullptr;
    QLabel* m_utcTime = nullptr;
    QLabel* m_utcTimeLabel = nullptr;
    QLabel* m_fixStatus = nullptr;
    QLabel* m_fixStatusLabel = nullptr;
    QLabel* m_longitude = nullptr;
    QLabel* m_longitudeLabel = nullptr;
    QLabel* m_latitude = nullptr;
    QLabel* m_latitudeLabel = nullptr;
    QLabel* m_hdop = nullptr;
    QLabel* m_hdopLabel = nullptr;
    QLabel* m_utcDate = nullptr;
    QLabel* m_utcDateLabel = nullptr;
    QLabel* m_countsLabel = nullptr;  // "In view / used" and a row per constellation
    int m_legendRoom = 0;             // the sky view's legend room when last laid out
};
