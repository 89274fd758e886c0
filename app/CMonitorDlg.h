#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QIcon>
#include <QTimer>

#include "app/CReceiverSettings.h"
#include "fix/CAccuracyStatistics.h"
#include "nmea/CReceiveCounters.h"
#include "nmea/CSentencePipeline.h"
#include "pages/CComparePage.h"
#include "pages/CRawDataPage.h"
#include "pages/CPositionPage.h"
#include "pages/CReceiverPage.h"
#include "pages/CSatellitePage.h"
#include "pages/CSatelliteTablePage.h"
#include "pages/CSignalPage.h"
#include "pages/CStatusLine.h"
#include "pages/CTtffPage.h"
#include "platform/qt/CPortEventPoster.h"
#include "session/CReceiverSession.h"
#include "session/IReceiverSessionEvents.h"
#include "ttff/CTtffCampaign.h"
#include "ttff/CTtffCsvFile.h"
#include "receivers/CReceiverIdentifier.h"
#include "receivers/CUbloxOutput.h"
#include "receivers/CSpeedSearch.h"
#include "receivers/SentCommand.h"

class CCompareReceivers;
class CDeviceWatcher;
class CSimulatorProcess;
class CGpsPort;
class ISerialLayer;
class QComboBox;
class QPushButton;
class QSocketNotifier;
class QTabBar;

// The main dialog (template 102): the port list with "OPEN"/"CLOSE", the reset
// list with "SEND", and the tab control over the "RawData", "Signal" and
// "Satellite" pages, and after them the "Receiver" page. Its receiver is a
// receiver session (the port and its reader, the sentence pipeline, the
// identification and the speed search, the family in effect, the commands and
// their marker lines, the receive counters, the fix stream, the TTFF count
// and campaign, the reopen): the window opens the port chosen in its list
// through it, receives the reader's notifications on its own thread, has the
// session take the bytes, times the speed search and the 500 ms after a
// reset, turns the session's events into its pages' updates and shows the
// TTFF in its title.
//
// With a device watcher the port list follows the devices plugged in and out
// (the port open is never probed). The session watches the open port's
// device where the port table has it: when it goes away and comes back under
// its stable name the port is opened again at the same settings, with a
// marker line in RawData; the TTFF goes on counting.
//
// Beside the specified pages: the "TTFF" tab (campaigns of resets measured in
// seconds) and the status line under the pages.
class CMonitorDlg : public QDialog, private IReceiverSessionEvents {
    Q_OBJECT
public:
    // The window-positioning flags of the pages (m_pageShowFlags).
    static constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
    static constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;
    static constexpr int kTtffTimerId = 1;
    static constexpr int kTtffTimerPeriodMs = 500;
    // Device events come in bursts (the node, its mode, its by-id name): the
    // list is made again this long after the first of them.
    static constexpr int kRescanDelayMs = 200;
    // Without inotify the devices are looked at this often.
    static constexpr int kDevicePollMs = 1000;
    // While the open port's device is away, its path is looked at this often.
    static constexpr double kGoneLookSeconds = 1.0;
    static constexpr int kStatusPeriodMs = 250;
    // The pages after the three specified ones: Table, Receiver, then TTFF.
    static constexpr int kTableTab = 3;
    static constexpr int kReceiverTab = 4;
    static constexpr int kTtffTab = 5;
    static constexpr int kPositionTab = 6;
    static constexpr int kCompareTab = 7;
    static constexpr int kPageCount = 8;
    // The Position tab's figures are worked out again at most this often.
    static constexpr double kAccuracyPeriodSeconds = 1.0;
    static constexpr int kDefaultBaud = 9600;
    // The smallest window: the top row whole with this much room after
    // SEND, and the pages (from y 55) this tall above the status line.
    static constexpr int kMinRightMargin = 3;
    static constexpr int kPagesTop = 55;
    static constexpr int kMinPageHeight = 100;
    QSize MinimumWindowSize() const;

    explicit CMonitorDlg(QWidget* pParent = nullptr);
    // pLayer: the serial layer for the port and the probe; nullptr means the
    // POSIX layer on the process's port table. Tests give their own.
    CMonitorDlg(QWidget* pParent, ISerialLayer* pLayer);
    // pWatcher: follows the devices of the layer's port table; nullptr means
    // none, unless the layer is the default one too, which then watches /dev
    // for the process's table. Both must outlive the dialog.
    CMonitorDlg(QWidget* pParent, ISerialLayer* pLayer, CDeviceWatcher* pWatcher);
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
    void OnIdentify();
    void OnTypedCommand(const QString& text);
    // The Receiver tab's Output chosen: the u-blox receiver is told to send
    // NMEA, UBX or both; its answers are awaited for kOutputAnswerMs.
    void OnOutputChosen();
    static constexpr int kOutputAnswerMs = CReceiverSession::kOutputAnswerMs;

    // The choices given on the command line: they win over the ones
    // remembered for the port. family nullopt: Auto; baud 0: Auto.
    void SetCommandLineFamily(std::optional<ReceiverFamily> family);
    void SetCommandLineBaud(int baud);
    // --reference-position: the point the Position tab measures against, for
    // every port of this run.
    void SetCommandLineReference(const AccuracyReference& reference);

    // The family whose commands are sent: the chosen one, or with "Auto"
    // the detected one, SiRF until one is detected.
    ReceiverFamily EffectiveFamily() const;
    std::optional<ReceiverFamily> DetectedFamily() const { return m_session->Identifier().Detected(); }
    // The speed the open port runs at; whether it is still searched.
    int BaudInUse() const { return m_session->Baud(); }
    bool IsSearchingSpeed() const { return m_session->SearchingSpeed(); }

    void ResetTtff();
    // One more RMC towards the first fix: the title's count.
    void AdvanceTtff();

    void HandleSentence(const std::u16string& line) { m_session->Pipeline().HandleSentence(line); }
    static bool VerifyChecksum(const std::u16string& line) {
        return CSentencePipeline::VerifyChecksum(line);
    }

    int TtffCount() const { return m_session->Count(); }
    bool IsFixed() const { return m_session->Pipeline().IsFixed(); }
    const RmcInfo& LastRmc() const { return m_session->Pipeline().Rmc(); }
    const std::uint32_t* PageShowFlags() const { return m_pageShowFlags; }
    CGpsPort* Port() const { return m_pPort; }
    bool IsTtffTimerActive() const { return m_ttffTimer.isActive(); }

    // Looks at the devices again and brings the port list up to date; the
    // open port follows its device. Runs after device events; public for tests.
    void RescanPorts();
    // The open port's device went away and is not open again yet.
    bool IsPortDeviceGone() const { return m_session->DeviceGone(); }
    // Follows the simulator's device to the new pseudo-terminal it prints
    // after each of its unplug faults; its port (the entry of its first
    // path) is opened again there. Needs a device watcher; the simulator
    // must outlive the dialog or end first.
    void FollowSimulator(CSimulatorProcess& simulator);
    // "COM5 /tmp/gpsU: No such file or directory": why the port does not
    // open, as standard error and the status line say it.
    QString OpenFailureText(const QString& port) const;
    // What happened to the open port's device, for the status line: "" when
    // nothing, "COM3: device gone, waiting for it" or "COM3 reopened
    // (/dev/ttyUSB1)".
    const QString& PortDeviceText() const { return m_strPortDevice; }
    // What the receive counters say since OPEN or the speed search settled.
    const CReceiveCounters& Counters() const { return m_session->Received(); }

    // The receiver as the window knows it now: the program, the port and
    // its device, the speed while open, the family in effect; for the log's
    // header, the runs' records and the report.
    ReceiverDescription DescribeReceiver() const;
    // Asks the receiver in every family's way (Identify while nothing is
    // detected).
    void SendIdentify();

    CStatusLine& StatusLine() { return m_statusLine; }
    CTtffPage& TtffPage() { return m_ttffPage; }
    CPositionPage& PositionPage() { return m_positionPage; }
    const CAccuracyStatistics& Accuracy() const { return m_accuracy; }
    // Brings the Position tab's figures up to date now.
    void RefreshPosition();
    // "Report..." (TTFF and Position tabs): writes the session's report,
    // Quenvar_Report_YYYYMMDD_HHMMSS.html in the documents folder; its path,
    // or empty when it could not be written (a message box says why).
    std::string WriteReport();
    const std::string& LastReportPath() const { return m_lastReportPath; }
    CComparePage& ComparePage() { return m_comparePage; }
    CCompareReceivers& CompareReceivers() { return *m_compare; }
    const CTtffCampaign& TtffCampaign() const { return m_session->Campaign(); }
    const CTtffCsvFile& TtffCsv() const { return m_ttffCsv; }
    // The status line and the campaign's clock; also run by a timer.
    void OnStatusTimer();
    // What closing the window does, for an end that leaves no window to
    // close (the display connection lost): the campaign and the Compare
    // tab's receivers stopped, the port closed with its settings back, the
    // log closed. Once; closing afterwards does nothing more.
    void EndWithoutWindow() { OnDestroy(); }

public slots:
    void done(int r) override;

signals:
    // The open port's device went away (the reader waits, CLOSE works).
    void PortDeviceGone(const QString& name);
    // It came back and the port is open again on `path`.
    void PortReopened(const QString& name, const QString& path);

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
    // IReceiverSessionEvents: the session's records reach the pages.
    void OnGsa(const GsaInfo& gsa) override;
    void OnGsv(const GsvInfo& gsv) override;
    void OnRmc(const RmcInfo& rmc) override;
    void OnCountAdvanced() override { SetTtffTitle(); }
    void OnResetSent() override;
    void OnRunEnded(const TtffRun& run) override { OnTtffRun(run); }
    void OnCampaignEnded(const std::string&) override { OnTtffEnded(); }
    void OnSky(const GnssSky& sky) override;
    void OnLineShown(const std::u16string& line) override;
    void OnMarkerShown(const std::u16string& line) override;
    void OnState(SessionState state) override;
    void OnCountersRestarted() override;
    void OnMessage(const std::u16string& text) override;
    void OnFix(const FixRecord& fix) override;
    void OnOutputAwaited() override;
    void OnOutputOutcome(const std::string& outcome) override;
    void StartWatching();
    void OnDeviceEvents();
    void FollowDevices(bool probeAlways);
    void RefreshPortList();
    bool IsPortOpenInWindow() const;
    void WatchPortDevice();
    void CheckPortDevice();
    void OnDeviceGone() override;
    void OnDeviceBack(const std::string& path) override;
    void OnReopenRefused(const std::string& path) override;
    void OnSimulatorOutput();
    void ReportOpenFailure(const QString& text);
    void ShowPortDevice(const QString& text);
    void PlaceStatusLine(int cx, int cy);
    void RestartCounters();
    void SetUpKeysAndTips();
    QString PortDescription(const QString& name) const;
    void DescribePorts();
    void OnTtffStart(const CampaignSettings& settings);
    void OnTtffStop();
    void OnTtffExport();
    void OnTtffRun(const TtffRun& run);
    void OnTtffEnded();
    void OnPositionReset();
    void OnReport();
    void OnReferenceEntered(const QString& text);
    void LoadReference(const QString& port);
    void OnCompareAdd(const QString& port, std::optional<ReceiverFamily> family, int baud);
    void OnCompareRun(const QString& port, const TtffRun& run);
    void ShowComparePorts();
    // Writes one command to the receiver through the session; when all of
    // it was written, its marker line reaches the raw view (and so the log).
    // SEND, Identify, the typed commands and the Output commands come here;
    // the campaigns' resets go through the session itself.
    bool WriteCommand(const SentCommand& command);
    // Makes the documents folder when it is missing, as the log does; false
    // with the reason (also written to standard error) when it cannot.
    bool MakeTtffFolder(QString& folder, QString& reason);
    // The status line's and the TTFF tab's note while the family is assumed.
    void ShowFamilyNote();
    // The families' identify queries at OPEN with the family on Auto, once
    // the speed is known.
    void ShowReceiver();
    void OnSpeedTimer();
    void OnSpeedChoiceChanged();
    void OnPortSelected();
    void SaveReceiverChoice(std::optional<CUbloxOutput::Output> output = std::nullopt);
    void OnFamilyChoiceChanged();
    QString ReceiverKey(const QString& port) const;
    void ShowRemembered(const std::optional<CReceiverSettings::Choice>& saved);
    std::array<QWidget*, kPageCount> Pages();

    QComboBox* m_resetCombo = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QComboBox* m_portCombo = nullptr;
    QTabBar* m_pageTab = nullptr;
    QIcon m_hIcon;
    // The window's receiver; it outlives the port's use (closed at the end,
    // its pipeline's state still there to be looked at).
    std::unique_ptr<CReceiverSession> m_session;
    CGpsPort* m_pPort = nullptr;  // the session's, from Create to the end
    CRawDataPage m_rawDataPage;
    CSignalPage m_signalPage;
    CSatellitePage m_satellitePage;
    CSatelliteTablePage m_tablePage;
    CReceiverPage m_receiverPage;
    std::uint32_t m_pageShowFlags[kPageCount] = {SWP_SHOWWINDOW, SWP_HIDEWINDOW, SWP_HIDEWINDOW,
                                                 SWP_HIDEWINDOW, SWP_HIDEWINDOW, SWP_HIDEWINDOW,
                                                 SWP_HIDEWINDOW, SWP_HIDEWINDOW};

    ISerialLayer* m_pLayer;
    std::unique_ptr<CDeviceWatcher> m_ownWatcher;
    CDeviceWatcher* m_pWatcher = nullptr;
    QSocketNotifier* m_pDeviceNotifier = nullptr;
    QTimer m_rescanTimer;     // single shot after device events
    QTimer m_devicePollTimer; // without inotify
    QString m_strWantedPort;  // the port the list had selected last
    QString m_strPortDevice;  // PortDeviceText
    double m_lastGoneLookAt = 0.0;  // monotonic seconds: the devices looked at while gone
    QString m_strOpenFailure;        // said last on standard error
    CSimulatorProcess* m_pSimulator = nullptr;
    QSocketNotifier* m_pSimulatorNotifier = nullptr;
    int m_nSimulatorNumber = 0;
    CPortEventPoster m_portOwner{this};
    QTimer m_ttffTimer;  // timer 1

    CStatusLine m_statusLine;
    CTtffPage m_ttffPage;
    CComparePage m_comparePage;
    std::unique_ptr<CCompareReceivers> m_compare;
    CTtffCsvFile m_ttffCsv;
    CPositionPage m_positionPage;
    CAccuracyStatistics m_accuracy;
    std::optional<double> m_lastFixAt;  // monotonic seconds
    double m_accuracyShownAt = -1e9;
    bool m_bAccuracyChanged = true;
    QString m_strAccuracySince;  // local time the window began, HH:MM:SS
    std::optional<AccuracyReference> m_commandLineReference;
    std::optional<FixRecord> m_lastFix;
    std::int64_t m_sessionStartMs = 0;  // wall clock of OPEN
    std::string m_lastReportPath;
    QString m_strOpenPort;         // the port opened last
    QTimer m_statusTimer;
    QString m_strCountersSince;    // local time of that, HH:MM:SS
    QString m_strSelectedDescription;  // the selected port's, while closed
    unsigned m_nShownGeneration = ~0u;
    QTimer m_speedTimer;  // a speed's time during the search
    QTimer m_outputTimer;  // the Output's answers awaited by the session
    std::optional<std::optional<ReceiverFamily>> m_commandLineFamily;
    std::optional<int> m_commandLineBaud;
    bool m_bLoadingChoice = false;
    // The choice shown came from the command line (not stored).
    bool m_bFamilyFromCommandLine = false;
    bool m_bBaudFromCommandLine = false;
    bool m_bCreated = false;
    bool m_bPagesCreated = false;
    bool m_bDestroyed = false;
};
