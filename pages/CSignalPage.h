#pragma once

#include <QWidget>

#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"

// The "Signal" page: twelve signal bars with the satellite numbers under them.
// (Public API used by the main dialog.)
class CSignalPage : public QWidget {
    Q_OBJECT
public:
    CSignalPage();
    ~CSignalPage() override;

    // Makes the page from template 131 as a hidden child of pParent.
    bool Create(QWidget* pParent);

    void UpdateGsa(const GsaInfo& gsa);
    void UpdateGsv(const GsvInfo& gsv);
    void Clear();
};
