#pragma once

#include <QWidget>

#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "nmea/RmcInfo.h"

// The "Satellite" page: the sky plot beside UTC date and time, position, fix
// status and HDOP. (Public API used by the main dialog.)
class CSatellitePage : public QWidget {
    Q_OBJECT
public:
    CSatellitePage();
    ~CSatellitePage() override;

    // Makes the page from template 132 as a hidden child of pParent.
    bool Create(QWidget* pParent);

    void UpdateGsa(const GsaInfo& gsa);
    void UpdateGsv(const GsvInfo& gsv);
    void UpdateRmc(const RmcInfo& rmc);
    void Clear();
    void ClearTexts();
};
