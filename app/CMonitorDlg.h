#pragma once

#include <cstdint>
#include <string>

#include <QDialog>
#include <QIcon>
#include <QTimer>

#include "nmea/CSentencePipeline.h"
#include "nmea/ISentenceSink.h"
#include "pages/CRawDataPage.h"
#include "pages/CSatellitePage.h"
#include "pages/CSignalPage.h"
#include "pages/CStatusLine.h"
#include "pages/CTtffPage.h"
#include "platform/qt/CPortEventPoster.h"
#include "ttff/CTtffCampaign.h"
#include "ttff/CTtffCsvFile.h"

class CGpsPort;
class ISerialLayer;
class QComboBox;
class QPushButton;
class QTabBar;

// The main dialog (template 102): the port list with "OPEN"/"CLOSE", the reset
// list with "SEND", and the tab control over the "RawData", "Signal" and
// "Satellite" pages. It owns the port, receives the reader's notifications,
// runs the received bytes through the sentence pipeline (whose consumers are
// its pages and its TTFF count) and shows the TTFF in its title.
//
// Beside the specified pages: the "TTFF" tab (campaigns of resets measured in
// seconds) and the status line under the pages.
class CMonitorDlg : public QDialog, public ISentenceSink, public ITtffResetSender {
    Q_OBJECT
public:
    // The window-positioning flags of the pages (m_pageShowFlags).
    static constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
    static constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;
    static constexpr int kTtffTimerId = 1;
    static constexpr int kTtffTimerPeriodMs = 500;
    static constexpr int kStatusPeriodMs = 250;
    static constexpr int kTtffTab = 3;  // after the three specified pages

    explicit CMonitorDlg(QWidget* pParent = nullptr);
    // pLayer: the serial layer for the port and the probe; nullptr means the
    // POSIX layer on the process's port table. Tests give their own.
    CMonitorDlg(QWidget* pParent, ISerialLayer* pLayer);
    ~CMonitorDlg() override;

    // Makes the window and its controls from the template and initialises it
    // (OnInitDialog), without entering a loop; DoModal does this first.
    void Create();
    // Runs the dialog modally; returns how it ended (Accepted or Rejected).
    int DoModal();

    // The handlers, public so that tests can drive them as the window does.
    void OnSelchangePageTab();
    void OnSize(int nType, int cx, int cy);
    void OnGpsData();
    void OnOpenClose();
    void OnSendReset();
    void OnTimer(unsigned nIDEvent);

    void ResetTtff();
    void AdvanceTtff() override;

    void HandleSentence(const std::u16string& line) { m_pipeline.HandleSentence(line); }
    static bool VerifyChecksum(const std::u16string& line) {
        return CSentencePipeline::VerifyChecksum(line);
    }

    int TtffCount() const { return m_nTtffCount; }
    bool IsFixed() const { return m_pipeline.IsFixed(); }
    const std::uint32_t* PageShowFlags() const { return m_pageShowFlags; }
    CGpsPort* Port() const { return m_pPort; }

    // ISentenceSink: the pipeline's consumers are the pages.
    void SignalUpdateGsa(const GsaInfo& gsa) override { m_signalPage.UpdateGsa(gsa); }
    void SignalUpdateGsv(const GsvInfo& gsv) override { m_signalPage.UpdateGsv(gsv); }
    void SatelliteUpdateGsa(const GsaInfo& gsa) override { m_satellitePage.UpdateGsa(gsa); }
    void SatelliteUpdateGsv(const GsvInfo& gsv) override { m_satellitePage.UpdateGsv(gsv); }
    void SatelliteUpdateRmc(const RmcInfo& rmc) override { m_satellitePage.UpdateRmc(rmc); }
    void AppendText(const std::u16string& line) override;
    void ShowMessage(const std::u16string& text) override;

    // ITtffResetSender: writes the reset of that kind, as SEND does.
    bool SendReset(ResetKind kind) override;

    CStatusLine& StatusLine() { return m_statusLine; }
    CTtffPage& TtffPage() { return m_ttffPage; }
    const CTtffCampaign& TtffCampaign() const { return m_ttffCampaign; }
    const CTtffCsvFile& TtffCsv() const { return m_ttffCsv; }
    // The status line and the campaign's clock; also run by a timer.
    void OnStatusTimer();

public slots:
    void done(int r) override;

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DoDataExchange();
    bool OnInitDialog();
    void FillPortList(QComboBox& portCombo);
    void OnDestroy();
    void PlacePages(int cx, int cy);
    void SetTtffTitle();
    void PlaceExtras(int cx, int cy);
    void OnTtffStart(const CampaignSettings& settings);
    void OnTtffStop();
    void OnTtffExport();
    void OnTtffRun(const TtffRun& run);
    void OnTtffEnded();
    bool DeviceGone() const;

    QComboBox* m_resetCombo = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QComboBox* m_portCombo = nullptr;
    QTabBar* m_pageTab = nullptr;
    QIcon m_hIcon;
    CGpsPort* m_pPort = nullptr;
    CRawDataPage m_rawDataPage;
    CSignalPage m_signalPage;
    CSatellitePage m_satellitePage;
    CSentencePipeline m_pipeline{*this};  // m_strLine, the records, the fixed flag
    std::uint32_t m_pageShowFlags[3] = {SWP_SHOWWINDOW, SWP_HIDEWINDOW, SWP_HIDEWINDOW};
    std::int32_t m_nTtffCount = 0;

    ISerialLayer* m_pLayer;
    CPortEventPoster m_portOwner{this};
    QTimer m_ttffTimer;  // timer 1

    CStatusLine m_statusLine;
    CTtffPage m_ttffPage;
    CTtffCampaign m_ttffCampaign;
    CTtffCsvFile m_ttffCsv;
    QString m_strOpenPort;         // the port opened last
    QTimer m_statusTimer;
    double m_lastLineAt = -1.0;    // monotonic seconds of the last line; -1: none
    double m_rateSince = 0.0;      // the rate's window
    long m_nRateLines = 0;
    double m_rate = 0.0;
    long m_nChecksumFailures = 0;
    bool m_bCreated = false;
    bool m_bPagesCreated = false;
    bool m_bDestroyed = false;
};
