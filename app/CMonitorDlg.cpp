#include "app/CMonitorDlg.h"

#include "app/CReferenceSettings.h"
#include "app/ProgramVersion.h"
#include "controls/CSkyView.h"
#include "pages/ReportPictures.h"
#include "report/HtmlReport.h"
#include "fix/ReferencePosition.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTime>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <sys/stat.h>

#include <cstdio>

#include "app/CCompareReceivers.h"
#include "app/CReceiverSettings.h"
#include "app/CSimulatorProcess.h"
#include "app/CWindowKeys.h"
#include "app/ProgramVersion.h"
#include "platform/CDeviceWatcher.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/CDialogBuilder.h"
#include "platform/qt/CPortEvent.h"
#include "platform/qt/DocumentsFolder.h"
#include "receivers/CReceiverCommands.h"
#include "res/DialogTemplate.h"
#include "res/resource.h"
#include "serial/CGpsPort.h"
#include "ttff/TtffJson.h"

namespace {

// The reset list's items, in order.
constexpr ResetKind kResetList[4] = {ResetKind::Hot, ResetKind::Warm, ResetKind::Cold,
                                     ResetKind::Factory};

QIcon LoadIcon(int id) {
    if (id == IDR_MAINFRAME) {
        return QIcon(QStringLiteral(":/quenvar/quenvar.png"));
    }
    return QIcon();
}

// Why a TTFF file could not be made, for a user who started the program from
// a terminal, as the log reports it.
void Report(const QString& text) {
    std::fprintf(stderr, "quenvar: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

template <class T>
T* BindControl(QWidget* pDialog, int id) {
    T* control = qobject_cast<T*>(CDialogBuilder::Find(pDialog, id));
    if (!control) {
        qFatal("main dialog template: control %d missing or of the wrong kind", id);
    }
    return control;
}

}  // namespace

CMonitorDlg::CMonitorDlg(QWidget* pParent) : CMonitorDlg(pParent, nullptr, nullptr) {}

CMonitorDlg::CMonitorDlg(QWidget* pParent, ISerialLayer* pLayer)
    : CMonitorDlg(pParent, pLayer, nullptr) {}

CMonitorDlg::CMonitorDlg(QWidget* pParent, ISerialLayer* pLayer, CDeviceWatcher* pWatcher)
    : QDialog(pParent),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_pLayer(pLayer ? pLayer : &CPosixSerialLayer::Default()),
      m_pWatcher(pWatcher) {
    m_ttffTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_ttffTimer, &QTimer::timeout, this, [this] { OnTimer(kTtffTimerId); });
    connect(&m_statusTimer, &QTimer::timeout, this, [this] {
        CheckPortDevice();
        OnStatusTimer();
    });
    m_speedTimer.setSingleShot(true);
    connect(&m_speedTimer, &QTimer::timeout, this, &CMonitorDlg::OnSpeedTimer);
    m_outputTimer.setSingleShot(true);
    connect(&m_outputTimer, &QTimer::timeout, this, [this] { m_session->OutputTimeUp(); });
    if (!pLayer && !pWatcher) {
        m_ownWatcher = std::make_unique<CDeviceWatcher>(CPortTable::Global());
        m_pWatcher = m_ownWatcher.get();
    }
    m_rescanTimer.setSingleShot(true);
    connect(&m_rescanTimer, &QTimer::timeout, this, [this] { FollowDevices(true); });
    connect(&m_devicePollTimer, &QTimer::timeout, this, [this] { FollowDevices(false); });
    m_session = std::make_unique<CReceiverSession>(*m_pLayer, m_portOwner, CTtffMeter::SteadySeconds,
                                                   CTtffMeter::SystemMs);
    m_session->SetEvents(this);
    // The runs' records tell the receiver as the window knows its port.
    m_session->SetProgram(std::string("Quenvar ") + ProgramVersion());
    // The session watches the open port's device where the port table has it
    // now. With a device watcher the table follows the devices, the port is
    // opened again when its device is back and a run goes on while it is
    // away; without one, the device gone fails the open run.
    const auto* posix = dynamic_cast<const CPosixSerialLayer*>(m_pLayer);
    m_session->SetPortTable(posix ? &posix->Table() : nullptr);
    const CPortTable* table = m_pWatcher ? &m_pWatcher->Table() : posix ? &posix->Table() : nullptr;
    if (table) {
        m_session->SetLocator([this, table] {
            return table->Lookup(m_session->ComName()).value_or(std::string());
        });
    }
    CReceiverSession::DeviceWatch watch;
    watch.reopen = m_pWatcher != nullptr;
    watch.runWaits = m_pWatcher != nullptr;
    watch.goneReason = "device gone";
    m_session->SetDeviceWatch(watch);
}

CMonitorDlg::~CMonitorDlg() {
    OnDestroy();
    m_session->SetEvents(nullptr);
}

void CMonitorDlg::Create() {
    if (m_bCreated) {
        return;
    }
    m_bCreated = true;
    const DialogTemplate* tmpl = FindDialogTemplate(IDD_MONITOR_DIALOG);
    if (!tmpl) {
        qFatal("main dialog template %d missing", IDD_MONITOR_DIALOG);
    }
    setWindowTitle(QString::fromUtf16(tmpl->caption));
    CDialogBuilder::Build(*tmpl, this);
    resize(CDialogBuilder::ToPixels(font(), 0, 0, tmpl->cx, tmpl->cy).size());
    OnInitDialog();
}

int CMonitorDlg::DoModal() {
    Create();
    return exec();
}

void CMonitorDlg::DoDataExchange() {
    m_resetCombo = BindControl<QComboBox>(this, IDC_RESET_COMBO);
    m_sendButton = BindControl<QPushButton>(this, IDC_SEND_BUTTON);
    m_openButton = BindControl<QPushButton>(this, IDC_OPEN_BUTTON);
    m_portCombo = BindControl<QComboBox>(this, IDC_PORT_COMBO);
    m_pageTab = BindControl<QTabBar>(this, IDC_PAGE_TAB);

    // Neither button is a default button: Enter must not send a reset.
    for (QPushButton* button : {m_sendButton, m_openButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Tabs as wide as their texts, as the handheld's tab control drew them.
    m_pageTab->setExpanding(false);

    connect(m_openButton, &QPushButton::clicked, this, &CMonitorDlg::OnOpenClose);
    connect(m_sendButton, &QPushButton::clicked, this, &CMonitorDlg::OnSendReset);
    connect(m_pageTab, &QTabBar::currentChanged, this, &CMonitorDlg::OnSelchangePageTab);
}

bool CMonitorDlg::OnInitDialog() {
    DoDataExchange();

    setWindowIcon(m_hIcon);
    if (const QScreen* s = screen()) {
        move(s->availableGeometry().center() - rect().center());
    }
    // The pages do not exist yet: the size change this brings places the tab
    // control alone.
    showMaximized();

    FillPortList(*m_portCombo);
    m_portCombo->setCurrentIndex(0);
    DescribePorts();

    m_pPort = &m_session->Port();
    StartWatching();

    {
        // Adding tabs is not a selection change by the user.
        const QSignalBlocker blocker(m_pageTab);
        m_pageTab->addTab(QStringLiteral("RawData"));
        m_pageTab->addTab(QStringLiteral("Signal"));
        m_pageTab->addTab(QStringLiteral("Satellite"));
        m_pageTab->addTab(QStringLiteral("Table"));
        m_pageTab->addTab(QStringLiteral("Receiver"));
        m_pageTab->addTab(QStringLiteral("TTFF"));
        m_pageTab->addTab(QStringLiteral("Position"));
        m_pageTab->addTab(QStringLiteral("Compare"));
        m_pageTab->setCurrentIndex(0);
    }

    // A page whose template cannot be made stays an empty window; it is still
    // placed and switched like the others.
    m_rawDataPage.Create(this);
    m_signalPage.Create(this);
    m_satellitePage.Create(this);
    m_tablePage.Create(this);
    m_receiverPage.Create(this);
    m_ttffPage.setParent(this);
    m_ttffPage.hide();
    m_positionPage.setParent(this);
    m_positionPage.hide();
    connect(&m_positionPage, &CPositionPage::ResetRequested, this, &CMonitorDlg::OnPositionReset);
    connect(&m_positionPage, &CPositionPage::ReportRequested, this, &CMonitorDlg::OnReport);
    connect(&m_ttffPage, &CTtffPage::ReportRequested, this, &CMonitorDlg::OnReport);
    connect(&m_positionPage, &CPositionPage::ReferenceEntered, this,
            &CMonitorDlg::OnReferenceEntered);
    m_strAccuracySince = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    m_comparePage.setParent(this);
    m_comparePage.hide();
    m_compare = std::make_unique<CCompareReceivers>(*m_pLayer, m_comparePage);
    m_compare->SetRunFile(&m_ttffCsv);
    m_compare->SetTopCampaign(&m_session->Campaign());
    connect(&m_comparePage, &CComparePage::AddRequested, this, &CMonitorDlg::OnCompareAdd);
    connect(&m_comparePage, &CComparePage::ReferenceChosen, m_compare.get(),
            &CCompareReceivers::SetReference);
    connect(&m_comparePage, &CComparePage::RestartRequested, m_compare.get(),
            &CCompareReceivers::Restart);
    connect(&m_comparePage, &CComparePage::PickChanged, m_compare.get(),
            &CCompareReceivers::Refresh);
    connect(m_compare.get(), &CCompareReceivers::RunEnded, this, &CMonitorDlg::OnCompareRun);
    connect(m_compare.get(), &CCompareReceivers::CampaignsEnded, this, [this] {
        if (!m_session->Campaign().Active()) {
            OnTtffEnded();
        }
    });
    ShowComparePorts();
    m_statusLine.setParent(this);
    m_statusLine.show();
    // A log says first what it holds: the receiver as known when it starts.
    m_rawDataPage.SetLogHeader([this] {
        ReceiverDescription r = DescribeReceiver();
        if (!m_pPort || !m_pPort->m_bRunning) {
            r.baud = 0;
        }
        const QString now =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return r.LogHeaderLine(now.toStdString());
    });
    connect(&m_ttffPage, &CTtffPage::StartRequested, this, &CMonitorDlg::OnTtffStart);
    connect(&m_ttffPage, &CTtffPage::StopRequested, this, &CMonitorDlg::OnTtffStop);
    connect(&m_ttffPage, &CTtffPage::ExportRequested, this, &CMonitorDlg::OnTtffExport);
    m_bPagesCreated = true;

    for (int i = 0; i < kPageCount; ++i) {
        m_pageShowFlags[i] = i == 0 ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    }
    connect(&m_receiverPage, &CReceiverPage::IdentifyClicked, this, &CMonitorDlg::OnIdentify);
    connect(&m_receiverPage, &CReceiverPage::CommandEntered, this, &CMonitorDlg::OnTypedCommand);
    connect(&m_receiverPage, &CReceiverPage::OutputChosen, this, &CMonitorDlg::OnOutputChosen);
    connect(&m_receiverPage, &CReceiverPage::FamilyChoiceChanged, this,
            &CMonitorDlg::OnFamilyChoiceChanged);
    connect(&m_receiverPage, &CReceiverPage::SpeedChoiceChanged, this,
            &CMonitorDlg::OnSpeedChoiceChanged);
    connect(m_portCombo, &QComboBox::currentIndexChanged, this, &CMonitorDlg::OnPortSelected);
    OnPortSelected();
    ShowReceiver();

    m_session->Pipeline().ClearLine();
    ResetTtff();

    for (const char* text : {"Hot", "Warm", "Cold", "Factory"}) {
        CDialogBuilder::AddString(m_resetCombo, QString::fromLatin1(text));
    }
    m_resetCombo->setCurrentIndex(0);

    SetUpKeysAndTips();

    // Show "RawData" at once rather than at the first size or tab change.
    PlacePages(width(), height());
    RestartCounters();
    OnStatusTimer();
    m_statusTimer.start(kStatusPeriodMs);
    return true;
}

// The top row is tabbed through as it reads (Port, Reset, OPEN/CLOSE, SEND),
// then the tabs and the page shown; every control says what it does and its
// key. The window is never made so small that the top row is cut or the
// pages vanish under the status line.
void CMonitorDlg::SetUpKeysAndTips() {
    QWidget::setTabOrder(m_portCombo, m_resetCombo);
    QWidget::setTabOrder(m_resetCombo, m_openButton);
    QWidget::setTabOrder(m_openButton, m_sendButton);
    QWidget::setTabOrder(m_sendButton, m_pageTab);
    m_portCombo->setToolTip(
        QStringLiteral("The serial port to open; each entry's tooltip tells its device"));
    m_resetCombo->setToolTip(QStringLiteral("The reset that SEND writes to the receiver"));
    m_openButton->setToolTip(QStringLiteral("Open the selected port, or close the open one"));
    new CWindowKeys(this, m_pageTab, m_sendButton);
    // Told to the window system, which keeps the user from making the window
    // smaller; the pages' placement stays what it is for any size given.
    if (!windowHandle()) {
        winId();
    }
    if (QWindow* window = windowHandle()) {
        window->setMinimumSize(MinimumWindowSize());
    }
}

QSize CMonitorDlg::MinimumWindowSize() const {
    int right = 0;
    for (const QWidget* w : {static_cast<QWidget*>(m_portCombo), static_cast<QWidget*>(m_resetCombo),
                             static_cast<QWidget*>(m_openButton), static_cast<QWidget*>(m_sendButton)}) {
        right = std::max(right, w->geometry().right() + 1);
    }
    return {right + kMinRightMargin, kPagesTop + kMinPageHeight + 3 + CStatusLine::kHeight};
}

void CMonitorDlg::FillPortList(QComboBox& portCombo) {
    for (int n = CPortTable::kFirstNumber; n <= CPortTable::kLastNumber; ++n) {
        const QString name = QStringLiteral("COM%1:").arg(n);
        if (m_pLayer->Probe(name.toStdU16String())) {
            CDialogBuilder::AddString(&portCombo, name.chopped(1));
        }
    }
}

void CMonitorDlg::StartWatching() {
    if (!m_pWatcher) {
        return;
    }
    if (m_pWatcher->Start()) {
        m_pDeviceNotifier = new QSocketNotifier(m_pWatcher->Fd(), QSocketNotifier::Read, this);
        connect(m_pDeviceNotifier, &QSocketNotifier::activated, this, &CMonitorDlg::OnDeviceEvents);
    } else {
        m_devicePollTimer.start(kDevicePollMs);
    }
}

void CMonitorDlg::OnDeviceEvents() {
    // Not restarted by later events: a steady stream of them must not keep
    // the list from being made again.
    if (m_pWatcher->TakeEvents() && !m_rescanTimer.isActive()) {
        m_rescanTimer.start(kRescanDelayMs);
    }
}

void CMonitorDlg::RescanPorts() {
    FollowDevices(true);
}

bool CMonitorDlg::IsPortOpenInWindow() const {
    return !m_strOpenPort.isEmpty() && m_openButton->text() == QLatin1String("CLOSE");
}

// probeAlways: probe the ports again even when no device came or went (after
// device events, which include a device's mode being set after it appeared).
void CMonitorDlg::FollowDevices(bool probeAlways) {
    if (!m_pWatcher || m_bDestroyed) {
        return;
    }
    const CPortTable::Changes changes = m_pWatcher->Rescan();
    WatchPortDevice();  // where the table has it now
    if (probeAlways || changes.Any()) {
        RefreshPortList();
    }
}

// The session looks at the open port's device, what arrived before it went
// taken first.
void CMonitorDlg::WatchPortDevice() {
    if (m_bDestroyed || !IsPortOpenInWindow()) {
        return;
    }
    OnGpsData();
    m_session->WatchDevice();
}

// The open port's device seen gone by the port itself (hung up: a pty whose
// other side closed, a USB device unplugged) before or without a device
// event; while it is away, the devices are looked at again every second, so
// that no lost event keeps the port from coming back.
void CMonitorDlg::CheckPortDevice() {
    if (m_bDestroyed || !IsPortOpenInWindow()) {
        return;
    }
    const bool wasGone = m_session->DeviceGone();
    WatchPortDevice();
    if (!m_pWatcher || !m_session->DeviceGone()) {
        return;
    }
    const double now = CTtffMeter::SteadySeconds();
    if (!wasGone || now - m_lastGoneLookAt >= kGoneLookSeconds) {
        m_lastGoneLookAt = now;
        FollowDevices(!wasGone);
    }
}

void CMonitorDlg::OnDeviceGone() {
    if (!m_pWatcher) {
        return;  // nothing waits for it: the status line says so
    }
    m_lastGoneLookAt = CTtffMeter::SteadySeconds();
    m_strOpenFailure.clear();
    ShowPortDevice(m_strOpenPort + QStringLiteral(": device gone, waiting for it"));
    emit PortDeviceGone(m_strOpenPort);
}

void CMonitorDlg::OnDeviceBack(const std::string& path) {
    m_strOpenFailure.clear();
    const QString where = QString::fromStdString(path);
    ShowPortDevice(m_strOpenPort + QStringLiteral(" reopened (") + where + QLatin1Char(')'));
    emit PortReopened(m_strOpenPort, where);
}

void CMonitorDlg::OnReopenRefused(const std::string& /*path*/) {
    // A device that is there and still refused says why.
    ReportOpenFailure(OpenFailureText(m_strOpenPort));
}

void CMonitorDlg::FollowSimulator(CSimulatorProcess& simulator) {
    if (!m_pWatcher || simulator.OutputFd() < 0) {
        return;
    }
    m_pSimulator = &simulator;
    m_nSimulatorNumber = 0;
    for (const CPortTable::Entry& e : m_pWatcher->Table().Entries()) {
        if (e.path == simulator.SlavePath()) {
            m_nSimulatorNumber = e.number;
        }
    }
    delete m_pSimulatorNotifier;
    m_pSimulatorNotifier = new QSocketNotifier(simulator.OutputFd(), QSocketNotifier::Read, this);
    connect(m_pSimulatorNotifier, &QSocketNotifier::activated, this,
            &CMonitorDlg::OnSimulatorOutput);
}

void CMonitorDlg::OnSimulatorOutput() {
    if (!m_pSimulator) {
        return;
    }
    const bool moved = m_pSimulator->TakeNewPath();
    const std::string path = m_pSimulator->SlavePath();
    if (m_pSimulator->OutputFd() < 0) {
        // The simulator has ended: nothing more will come.
        m_pSimulatorNotifier->setEnabled(false);
        m_pSimulatorNotifier->deleteLater();
        m_pSimulatorNotifier = nullptr;
        m_pSimulator = nullptr;
    }
    if (moved && m_nSimulatorNumber != 0 && m_pWatcher &&
        m_pWatcher->Table().MoveGiven(m_nSimulatorNumber, path)) {
        FollowDevices(true);
    }
}

QString CMonitorDlg::OpenFailureText(const QString& port) const {
    const CPortTable* table = m_pWatcher ? &m_pWatcher->Table() : nullptr;
    if (const auto* posix = dynamic_cast<const CPosixSerialLayer*>(m_pLayer)) {
        table = &posix->Table();
    }
    const std::optional<std::string> path =
        table ? table->Lookup(port.toStdU16String()) : std::nullopt;
    if (!path) {
        return port + QStringLiteral(": no device known by that name");
    }
    const CPortState state = CPosixSerialLayer::Examine(*path);
    std::string reason;
    switch (state.GetKind()) {
        case CPortState::Kind::Free:
            reason = "opens, but does not take the serial settings";
            break;
        case CPortState::Kind::Missing:
        case CPortState::Kind::Unusable:
            reason = std::strerror(state.Error());
            break;
        default:
            reason = state.Text();
            break;
    }
    return port + QLatin1Char(' ') + QString::fromStdString(*path) + QStringLiteral(": ") +
           QString::fromStdString(reason);
}

void CMonitorDlg::ReportOpenFailure(const QString& text) {
    if (text == m_strOpenFailure) {
        return;  // said once
    }
    m_strOpenFailure = text;
    std::cerr << "quenvar: " << text.toStdString() << std::endl;
    ShowPortDevice(text);
}

void CMonitorDlg::ShowPortDevice(const QString& text) {
    m_strPortDevice = text;
    m_statusLine.SetField(QStringLiteral("device"), text);
    OnStatusTimer();
}

// The ports that can be opened now, the open one without probing it; the
// selection stays on the port it was on while that is listed.
void CMonitorDlg::RefreshPortList() {
    if (!m_portCombo->currentText().isEmpty()) {
        m_strWantedPort = m_portCombo->currentText();
    }
    const bool open = IsPortOpenInWindow();
    QStringList names;
    for (int n = CPortTable::kFirstNumber; n <= CPortTable::kLastNumber; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if ((open && name == m_strOpenPort) || m_pLayer->Probe(name.toStdU16String())) {
            names << name;
        }
    }
    for (int i = m_portCombo->count() - 1; i >= 0; --i) {
        if (!names.contains(m_portCombo->itemText(i))) {
            m_portCombo->removeItem(i);
        }
    }
    for (const QString& name : names) {
        if (m_portCombo->findText(name) < 0) {
            CDialogBuilder::AddString(m_portCombo, name);
        }
    }
    if (open) {
        m_portCombo->setCurrentIndex(m_portCombo->findText(m_strOpenPort));
    } else if (const int wanted = m_portCombo->findText(m_strWantedPort); wanted >= 0) {
        m_portCombo->setCurrentIndex(wanted);
    } else {
        // The port selected went away: nothing is selected until it comes
        // back or the user picks another; with none selected before, the
        // first item is, as at start-up.
        m_portCombo->setCurrentIndex(m_strWantedPort.isEmpty() && m_portCombo->count() > 0 ? 0
                                                                                           : -1);
    }
    DescribePorts();
    ShowComparePorts();
}

void CMonitorDlg::ShowComparePorts() {
    if (m_compare) {
        QStringList ports;
        for (int i = 0; i < m_portCombo->count(); ++i) {
            ports << m_portCombo->itemText(i);
        }
        m_compare->SetPorts(ports);
    }
}

std::array<QWidget*, CMonitorDlg::kPageCount> CMonitorDlg::Pages() {
    return {&m_rawDataPage,  &m_signalPage, &m_satellitePage, &m_tablePage,
            &m_receiverPage, &m_ttffPage,   &m_positionPage,  &m_comparePage};
}

void CMonitorDlg::PlacePages(int cx, int cy) {
    // The status line takes the bottom of the window; the pages keep their
    // places in what is above it.
    const int pagesCy = cy - CStatusLine::kHeight;
    const auto pages = Pages();
    for (int i = 0; i < kPageCount; ++i) {
        pages[i]->setGeometry(3, 55, cx - 6, pagesCy - 58);
        pages[i]->raise();
        pages[i]->setVisible(m_pageShowFlags[i] == SWP_SHOWWINDOW);
    }
    PlaceStatusLine(cx, cy);
}

void CMonitorDlg::PlaceStatusLine(int cx, int cy) {
    m_statusLine.setGeometry(0, cy - CStatusLine::kHeight, cx, CStatusLine::kHeight);
    m_statusLine.raise();
}

void CMonitorDlg::OnSelchangePageTab() {
    if (!m_bPagesCreated) {
        return;
    }
    const QRect client = rect();
    const int sel = m_pageTab->currentIndex();
    for (int i = 0; i < kPageCount; ++i) {
        m_pageShowFlags[i] = (i == sel) ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    }
    PlacePages(client.width(), client.height());
    if (sel == kPositionTab) {
        RefreshPosition();
    }
}

void CMonitorDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    OnSize(0, event->size().width(), event->size().height());
}

void CMonitorDlg::OnSize(int /*nType*/, int cx, int cy) {
    if (!m_pageTab) {
        return;
    }
    // 10 pixels taller than the space below it: the tab control's lower
    // border lies outside the window.
    m_pageTab->setGeometry(0, 30, cx, cy - 20);
    m_pageTab->update();
    if (m_bPagesCreated) {
        PlacePages(cx, cy);
    }
}

void CMonitorDlg::done(int r) {
    QDialog::done(r);
    OnDestroy();
}

void CMonitorDlg::OnDestroy() {
    if (m_bDestroyed) {
        return;
    }
    m_bDestroyed = true;
    m_ttffTimer.stop();
    m_rescanTimer.stop();
    m_devicePollTimer.stop();
    delete m_pDeviceNotifier;  // before its watcher goes
    m_pDeviceNotifier = nullptr;
    delete m_pSimulatorNotifier;
    m_pSimulatorNotifier = nullptr;
    m_pSimulator = nullptr;
    m_statusTimer.stop();
    m_session->Campaign().Stop("the window was closed");
    if (m_compare) {
        m_compare->CloseAll();
    }
    m_speedTimer.stop();
    m_outputTimer.stop();
    m_session->ForgetOutput();
    // Closes the port if it is open and ends the reader thread.
    if (m_pPort) {
        m_pPort->Close();
    }
    m_pPort = nullptr;
    QCoreApplication::removePostedEvents(this, CPortEvent::EventType());
    m_portOwner.NotifyReceived();
    m_rawDataPage.OnDestroy();  // the log, last: the port's last lines are in it
}

void CMonitorDlg::customEvent(QEvent* event) {
    if (event->type() != CPortEvent::EventType()) {
        QDialog::customEvent(event);
        return;
    }
    const auto* portEvent = static_cast<const CPortEvent*>(event);
    if (portEvent->IsReaderError()) {
        AfxMessageBox(portEvent->Text());
    } else if (portEvent->Message() == CGpsPort::WM_GPS_DATA) {
        m_portOwner.NotifyReceived();
        OnGpsData();
    }
}

void CMonitorDlg::OnGpsData() {
    // A notification still on its way when the window went away finds no port.
    if (m_pPort) {
        // The lines of one notification reach the raw view and the log at once.
        m_rawDataPage.BeginBatch();
        m_session->TakeReceived();
        m_rawDataPage.EndBatch();
        ShowReceiver();
    }
}

// Each line the session passes on: the receiver identified from it and the
// speed search settled by it already; after this the session counts it (at
// a good UBX frame turning XON/XOFF off) and hands it to the TTFF campaign.
void CMonitorDlg::OnLineShown(const std::u16string& line) {
    m_rawDataPage.AppendText(line);
    m_outputSeen.OnLine(line, m_session->Pipeline().LastChecksumOk(), CTtffMeter::SteadySeconds());
}

void CMonitorDlg::OnMarkerShown(const std::u16string& line) {
    // Straight to the raw view: the line is no sentence of the receiver's.
    m_rawDataPage.AppendText(line);
}

void CMonitorDlg::OnState(SessionState state) {
    if (state != SessionState::Speed) {
        m_speedTimer.stop();
    }
    ShowReceiver();
}

void CMonitorDlg::OnCountersRestarted() {
    m_strCountersSince = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

void CMonitorDlg::OnSky(const GnssSky& sky) {
    m_signalPage.UpdateSky(sky);
    m_satellitePage.UpdateSky(sky);
    m_tablePage.UpdateSky(sky);
}

void CMonitorDlg::OnGsa(const GsaInfo& gsa) {
    m_signalPage.UpdateGsa(gsa);
    m_satellitePage.UpdateGsa(gsa);
}

void CMonitorDlg::OnGsv(const GsvInfo& gsv) {
    m_signalPage.UpdateGsv(gsv);
    m_satellitePage.UpdateGsv(gsv);
}

void CMonitorDlg::OnRmc(const RmcInfo& rmc) {
    m_satellitePage.UpdateRmc(rmc);
}

void CMonitorDlg::OnMessage(const std::u16string& text) {
    // The line it is about is shown and logged before the box comes up.
    m_rawDataPage.ShowBatchSoFar();
    AfxMessageBox(text);
}

void CMonitorDlg::OnOpenClose() {
    if (m_openButton->text() == QLatin1String("OPEN")) {
        const QString port = m_portCombo->currentText();
        if (port.isEmpty()) {
            AfxMessageBox(QStringLiteral("Error : no port selected!!"));
            return;
        }
        if (m_compare && m_compare->Holds(port)) {
            AfxMessageBox(QStringLiteral("Error : ") + port +
                          QStringLiteral(" is one of the Compare tab's receivers!!"));
            return;
        }
        const int baud = m_receiverPage.SpeedChoice();
        // With the family on Auto the receiver is asked what it is at once
        // (its start-up texts may have gone out before OPEN), at the first
        // sentence that shows it is there at this speed.
        m_session->SetFamilyChoice(m_receiverPage.FamilyChoice());
        if (!m_session->OpenPort(port.toStdU16String(), baud)) {
            // The reason, where the box has no room for it.
            m_strOpenFailure.clear();
            ReportOpenFailure(OpenFailureText(port));
            AfxMessageBox(QStringLiteral("Error : port open failed!!"));
            return;
        }
        m_strOpenFailure.clear();
        ShowPortDevice(QString());
        if (baud == 0) {
            m_speedTimer.start(CSpeedSearch::kTryMs);
        }
        ShowReceiver();
        m_openButton->setText(QStringLiteral("CLOSE"));
        m_sendButton->setEnabled(true);
        m_portCombo->setEnabled(false);
        m_strOpenPort = port;
        ResetTtff();
        m_signalPage.Clear();
        m_satellitePage.Clear();
        m_tablePage.Clear();
        m_strOpenPort = port;
        // A new receiver session: its counters, fixes and their figures from
        // now on (the session started its own).
        m_lastFix.reset();
        m_outputSeen.Restart(CTtffMeter::SteadySeconds());
        m_sessionStartMs = CTtffMeter::SystemMs();
        LoadReference(port);
        OnPositionReset();
        m_session->Campaign().PortBack();
        OnStatusTimer();
        return;
    }
    // Closing, whatever the caption says. A port whose device went away and
    // could not be opened again when it came back holds nothing any more:
    // closing it in the window is all that is left to do.
    const bool wasGone = m_session->DeviceGone();
    const bool nothingHeld = wasGone && !m_pPort->IsHeld();
    if (nothingHeld || (m_pPort->m_bRunning && m_pPort->Close())) {
        m_pPort->m_ring.Reset();
        m_session->PortClosed();  // nothing more to search or ask
        ShowReceiver();
        m_openButton->setText(QStringLiteral("OPEN"));
        m_sendButton->setEnabled(false);
        m_portCombo->setEnabled(true);
        m_session->Campaign().PortGone("the port was closed");
        if (wasGone) {
            ShowPortDevice(QString());
            FollowDevices(true);  // the port gone leaves the list
        }
        OnStatusTimer();
        return;
    }
    AfxMessageBox(QStringLiteral("Error : port Close failed!!"));
}

void CMonitorDlg::OnSendReset() {
    if (m_resetCombo->currentText().isEmpty()) {
        AfxMessageBox(QStringLiteral("Select any reset command!!"));
        return;
    }
    if (!m_pPort->m_bRunning) {
        AfxMessageBox(QStringLiteral("Port open first!!"));
        return;
    }
    const int index = m_resetCombo->currentIndex();
    if (index >= 0 && index < 4) {
        // A command cut short (a receiver holding XOFF past the write
        // timeout) is no reset: the TTFF must not restart for it.
        const ResetKind kind = kResetList[index];
        const SentCommand command = CReceiverCommands::Reset(EffectiveFamily(), kind);
        if (!WriteCommand(command)) {
            // Why, where the window shows the port's state (the box has no room).
            const QString why = m_strOpenPort + (m_session->DeviceGone()
                                                     ? QStringLiteral(": device gone; reset not sent")
                                                     : QStringLiteral(": reset not sent: the receiver did not take it in time"));
            Report(why);
            ShowPortDevice(why);
            AfxMessageBox(QStringLiteral("Error : reset command not sent!!"));
            return;
        }
        // Measured in seconds as well, from the command's last byte written.
        m_session->Campaign().ResetSent(kind, m_ttffPage.Timeout(), command);
    }
    // The TTFF restarts when the receiver has had time to act on the command;
    // a second command within the period restarts the period.
    m_ttffTimer.start(kTtffTimerPeriodMs);
}

void CMonitorDlg::OnTimer(unsigned nIDEvent) {
    if (nIDEvent == kTtffTimerId) {
        m_ttffTimer.stop();
        ResetTtff();
        m_signalPage.Clear();
        m_satellitePage.Clear();
        m_tablePage.Clear();
    }
}

void CMonitorDlg::ResetTtff() {
    m_session->Pipeline().ClearSky();  // the sky of all constellations starts over with the pages
    // The fixed flag, the title's count and with it a run's RMC count.
    m_session->RestartCount();
    SetTtffTitle();
}

void CMonitorDlg::AdvanceTtff() {
    m_session->AdvanceCount();  // the title follows its event
}

void CMonitorDlg::SetTtffTitle() {
    setWindowTitle(QString::asprintf("Quenvar   TTFF : %d", m_session->Count()));
}

bool CMonitorDlg::WriteCommand(const SentCommand& command) {
    return m_session->SendCommand(command);
}

ReceiverFamily CMonitorDlg::EffectiveFamily() const {
    return m_session->FamilyInEffect();
}

void CMonitorDlg::OnIdentify() {
    if (!m_pPort || !m_pPort->m_bRunning) {
        AfxMessageBox(QStringLiteral("Port open first!!"));
        return;
    }
    if (const auto query = CReceiverCommands::Identify(EffectiveFamily())) {
        WriteCommand(*query);
        return;
    }
    // A family without a query of its own (SiRF, also the guess while
    // nothing is detected): ask in every family's way.
    SendIdentify();
}

void CMonitorDlg::SendIdentify() {
    if (!m_pPort || !m_pPort->m_bRunning) {
        return;
    }
    m_session->SendIdentifyQueries();
}

ReceiverDescription CMonitorDlg::DescribeReceiver() const {
    return m_session->DescribeReceiver();
}

void CMonitorDlg::OnTypedCommand(const QString& text) {
    // A command refused stays where it was typed, to be mended; only the
    // commands sent go into the history.
    if (!m_pPort || !m_pPort->m_bRunning) {
        m_receiverPage.CommandRefused(QStringLiteral("the port is not open"));
        AfxMessageBox(QStringLiteral("Port open first!!"));
        return;
    }
    const auto command = CReceiverCommands::Typed(text.toStdString());
    if (!command) {
        m_receiverPage.CommandRefused(QStringLiteral("neither NMEA text from $ nor hex bytes"));
        AfxMessageBox(QStringLiteral("Error : type NMEA text starting with $ or hex bytes!!"));
        return;
    }
    if (!CReceiverCommands::FitsMarkerLine(*command)) {
        m_receiverPage.CommandRefused(
            QStringLiteral("longer than one log line holds (%1 characters with its time)")
                .arg(CReceiverCommands::kMaxMarkerLine));
        return;
    }
    if (!WriteCommand(*command)) {
        m_receiverPage.CommandRefused(QStringLiteral("the receiver did not take it in time"));
        return;
    }
    m_receiverPage.CommandSent(text);
}

void CMonitorDlg::SetCommandLineFamily(std::optional<ReceiverFamily> family) {
    m_commandLineFamily = family;
    m_receiverPage.SetFamilyChoice(family);
}

void CMonitorDlg::SetCommandLineBaud(int baud) {
    m_commandLineBaud = baud;
    m_receiverPage.SetSpeedChoice(baud);
}

// The receiver behind a COM name, as its choices are remembered: its by-id
// name, else its device path; the COM name when the layer has no table.
QString CMonitorDlg::ReceiverKey(const QString& port) const {
    const auto* posix = dynamic_cast<const CPosixSerialLayer*>(m_pLayer);
    const CPortTable* table = posix ? &posix->Table() : m_pWatcher ? &m_pWatcher->Table() : nullptr;
    return CReceiverSettings::Key(table, port);
}

void CMonitorDlg::OnPortSelected() {
    DescribePorts();
    // What was chosen on the Receiver tab for this receiver, unless the
    // command line says for this run; the defaults for one never chosen.
    const std::optional<CReceiverSettings::Choice> saved =
        CReceiverSettings::Load(ReceiverKey(m_portCombo->currentText()));
    m_bLoadingChoice = true;
    m_bFamilyFromCommandLine = m_commandLineFamily.has_value();
    m_bBaudFromCommandLine = m_commandLineBaud.has_value();
    m_receiverPage.SetFamilyChoice(m_commandLineFamily ? *m_commandLineFamily
                                   : saved             ? saved->family
                                                       : std::nullopt);
    m_receiverPage.SetSpeedChoice(m_commandLineBaud ? *m_commandLineBaud
                                  : saved           ? saved->baud
                                                    : kDefaultBaud);
    m_receiverPage.SetOutputChoice(saved && saved->output ? static_cast<int>(*saved->output) : 0);
    m_receiverPage.ShowOutputOutcome(QString());  // the last one was another receiver's
    m_bLoadingChoice = false;
    ShowRemembered(saved);
}

void CMonitorDlg::ShowRemembered(const std::optional<CReceiverSettings::Choice>& saved) {
    QString text;
    if (saved && !(m_bFamilyFromCommandLine && m_bBaudFromCommandLine)) {
        text = QStringLiteral("remembered from ") +
               (saved->date.isValid() ? saved->date.toString(Qt::ISODate)
                                      : QStringLiteral("an earlier run"));
        if (m_bFamilyFromCommandLine || m_bBaudFromCommandLine) {
            text += m_bFamilyFromCommandLine ? QStringLiteral("; family from the command line")
                                             : QStringLiteral("; speed from the command line");
        }
    } else if (m_bFamilyFromCommandLine || m_bBaudFromCommandLine) {
        text = QStringLiteral("from the command line, for this run");
    }
    m_receiverPage.ShowRemembered(text);
}

void CMonitorDlg::OnFamilyChoiceChanged() {
    // The session's family in effect is the one chosen, whoever chose it.
    m_session->SetFamilyChoice(m_receiverPage.FamilyChoice());
    if (m_bLoadingChoice) {
        return;
    }
    m_bFamilyFromCommandLine = false;  // chosen on the tab now
    SaveReceiverChoice();
    ShowReceiver();  // the Output row follows the family
}

// Stores the tab's choices for the selected receiver, `output` when one was
// just set; what is in effect from the command line is not stored (what was
// stored before stays).
void CMonitorDlg::SaveReceiverChoice(std::optional<CUbloxOutput::Output> output) {
    const QString key = m_portCombo ? ReceiverKey(m_portCombo->currentText()) : QString();
    if (m_bLoadingChoice || key.isEmpty()) {
        return;
    }
    const std::optional<CReceiverSettings::Choice> before = CReceiverSettings::Load(key);
    CReceiverSettings::Choice choice;
    choice.family = m_bFamilyFromCommandLine ? (before ? before->family : std::nullopt)
                                             : m_receiverPage.FamilyChoice();
    choice.baud = m_bBaudFromCommandLine ? (before ? before->baud : kDefaultBaud)
                                         : m_receiverPage.SpeedChoice();
    choice.output = output ? output : before ? before->output : std::nullopt;
    CReceiverSettings::Save(key, choice);
    ShowRemembered(CReceiverSettings::Load(key));
}

void CMonitorDlg::OnSpeedChoiceChanged() {
    if (!m_bLoadingChoice) {
        m_bBaudFromCommandLine = false;
        SaveReceiverChoice();
    }
    if (!m_pPort || !m_pPort->m_bRunning) {
        return;
    }
    // The open port follows the choice at once.
    const int baud = m_receiverPage.SpeedChoice();
    m_session->ChooseSpeed(baud);
    if (baud == 0) {
        m_speedTimer.start(CSpeedSearch::kTryMs);
    } else {
        m_speedTimer.stop();
    }
    ShowReceiver();
}

void CMonitorDlg::OnSpeedTimer() {
    if (!m_pPort || !m_session->SpeedTimeUp()) {
        return;
    }
    m_speedTimer.start(CSpeedSearch::kTryMs);
    ShowReceiver();
}

void CMonitorDlg::OnOutputChosen() {
    if (!m_pPort || !m_pPort->m_bRunning) {
        AfxMessageBox(QStringLiteral("Port open first!!"));
        return;
    }
    const auto output = static_cast<CUbloxOutput::Output>(m_receiverPage.OutputChoice());
    SaveReceiverChoice(output);  // remembered for this receiver
    m_receiverPage.ShowOutputOutcome(QStringLiteral("Output: setting %1...")
                                         .arg(QString::fromLatin1(CUbloxOutput::Name(output))));
    m_session->SetUbloxOutput(output);  // its answers awaited by the timer
}

void CMonitorDlg::OnOutputAwaited() {
    m_outputTimer.start(kOutputAnswerMs);
}

void CMonitorDlg::OnOutputOutcome(const std::string& outcome) {
    m_outputTimer.stop();
    m_receiverPage.ShowOutputOutcome(
        QStringLiteral("Output set: %1 (%2)")
            .arg(QString::fromLatin1(CUbloxOutput::Name(m_session->OutputChosen())),
                 QString::fromStdString(outcome)));
    // What the receiver sent before the change does not count.
    m_outputSeen.Restart(CTtffMeter::SteadySeconds() + kOutputSettleSeconds);
}

// The Output box shows what the receiver is seen sending when that differs
// from what it shows (the choice remembered, or one the receiver lost); never
// while a choice just sent awaits its answers. Nothing is sent.
void CMonitorDlg::ShowOutputSeen() {
    if (!m_pPort || !m_pPort->m_bRunning || EffectiveFamily() != ReceiverFamily::Ublox ||
        m_outputTimer.isActive()) {
        return;
    }
    const auto seen = m_outputSeen.Seen(CTtffMeter::SteadySeconds());
    if (seen && static_cast<int>(*seen) != m_receiverPage.OutputChoice()) {
        m_receiverPage.SetOutputChoice(static_cast<int>(*seen));
        m_receiverPage.ShowOutputOutcome(
            QStringLiteral("Output seen: %1").arg(QString::fromLatin1(CUbloxOutput::Name(*seen))));
    }
}

void CMonitorDlg::ShowReceiver() {
    m_receiverPage.ShowOutputChoice(EffectiveFamily() == ReceiverFamily::Ublox);
    if (m_session->Identifier().Generation() != m_nShownGeneration) {
        m_nShownGeneration = m_session->Identifier().Generation();
        m_receiverPage.ShowDetected(m_session->Identifier().Detected(), m_session->Identifier().Versions());
    }
    if (m_pPort && m_pPort->m_bRunning) {
        m_receiverPage.ShowSpeed(m_session->Baud(), m_session->SearchingSpeed());
    } else {
        m_receiverPage.ShowClosed();
    }
}

void CMonitorDlg::OnResetSent() {
    // A campaign's reset, as SEND: the title's count and the pages start
    // again 500 ms on.
    m_ttffTimer.start(kTtffTimerPeriodMs);
}

void CMonitorDlg::ShowFamilyNote() {
    const CTtffMeter& meter = m_session->Campaign().Meter();
    const bool assumed = meter.Running() && meter.Run().receiver.source == FamilySource::Assumed;
    const QString note =
        assumed ? QString::fromStdString(meter.Run().receiver.FamilyText()) : QString();
    m_statusLine.SetField(QStringLiteral("family"), note);
    QString progress = QString::fromStdString(m_session->Campaign().ProgressText());
    if (!note.isEmpty()) {
        progress += (progress.isEmpty() ? QString() : QStringLiteral("; ")) + note;
    }
    m_ttffPage.SetProgress(progress);
}

bool CMonitorDlg::MakeTtffFolder(QString& folder, QString& reason) {
    folder = DocumentsFolder();
    if (folder.isEmpty()) {
        reason = QStringLiteral("no documents folder is known");
        Report(QStringLiteral("cannot write the TTFF file: %1").arg(reason));
        return false;
    }
    if (!MakeDocumentsFolder(folder, reason)) {
        Report(QStringLiteral("cannot make the documents folder %1: %2").arg(folder, reason));
        return false;
    }
    return true;
}

void CMonitorDlg::OnStatusTimer() {
    const double now = CTtffMeter::SteadySeconds();
    if (m_bPagesCreated) {
        m_positionPage.SetFixAge(m_lastFixAt ? std::optional<double>(now - *m_lastFixAt)
                                             : std::nullopt);
        if (m_pageTab && m_pageTab->currentIndex() == kPositionTab && m_bAccuracyChanged &&
            now - m_accuracyShownAt >= kAccuracyPeriodSeconds) {
            RefreshPosition();
        }
    }
    const bool open = m_pPort && m_pPort->m_bRunning;
    if (m_compare) {
        m_compare->SetTopRow(m_strOpenPort, open, m_session->Pipeline().Sky());
    }
    const bool gone = open && m_session->DeviceGone();
    m_session->TickCampaign();
    ShowOutputSeen();

    m_statusLine.SetSpeedSearch(open && m_session->SearchingSpeed(),
                                m_session->SpeedSearchFoundNothing());
    m_statusLine.SetPort(open || !m_portCombo ? m_strOpenPort : m_portCombo->currentText(), open,
                         m_session->Baud());
    const CReceiveCounters& counters = m_session->Received();
    const double last = counters.LastSentenceAt();
    m_statusLine.SetDataAge(open && last >= 0.0 ? now - last : -1.0, gone);
    m_statusLine.SetRate(open ? counters.Rate(now) : 0.0, open ? counters.FrameRate(now) : 0.0,
                         counters.Frames() > 0);
    m_statusLine.SetChecksumFailures(counters.ChecksumFailures());
    m_statusLine.SetSince(counters.Sentences(), m_strCountersSince);
    // Shown once the reader has had to throw bytes away.
    const std::uint64_t lost = m_pPort ? counters.LostBytes(m_pPort->LostBytes()) : 0;
    if (lost > 0 || !m_statusLine.FieldText(QStringLiteral("lost")).isEmpty()) {
        m_statusLine.SetField(QStringLiteral("lost"), QStringLiteral("%1 bytes lost").arg(lost),
                              QStringLiteral("%1 lost").arg(lost));
    }
    if (!open) {
        m_statusLine.SetPortDescription(m_strSelectedDescription);
    }
    m_statusLine.SetTtff(QString::fromStdString(m_session->Campaign().Meter().StatusText()));
    if (m_session->Campaign().Active() || m_session->Campaign().Meter().Running()) {
        ShowFamilyNote();
    }
}

// "/dev/ttyS0, UART: free": the device path, what the system knows of the
// device, and what the last probe found; "" for a port not in the table.
QString CMonitorDlg::PortDescription(const QString& name) const {
    const auto* posix = dynamic_cast<const CPosixSerialLayer*>(m_pLayer);
    const CPortTable* table = posix ? &posix->Table() : m_pWatcher ? &m_pWatcher->Table() : nullptr;
    const std::optional<std::string> path =
        table && !name.isEmpty() ? table->Lookup(name.toStdU16String()) : std::nullopt;
    if (!path) {
        return {};
    }
    const std::string file = std::filesystem::path(*path).filename().string();
    const std::string kind = file.rfind("ttyS", 0) == 0 ? std::string("UART")
                                                         : CPortTable::DescribeDevice(*path);
    QString text = QString::fromStdString(*path);
    if (!kind.empty()) {
        text += QStringLiteral(", ") + QString::fromStdString(kind);
    }
    if (m_compare && m_compare->Holds(name)) {
        text += QStringLiteral(": held by the Compare tab");
    } else if (posix) {
        if (const std::optional<CPortState> state = posix->LastProbe(name.toStdU16String())) {
            text += QStringLiteral(": ") + QString::fromStdString(state->Text());
        }
    }
    return text;
}

// Each port's description as its tooltip in the list, and the selected one's
// for the status line while the port is closed.
void CMonitorDlg::DescribePorts() {
    if (!m_portCombo) {
        return;
    }
    for (int i = 0; i < m_portCombo->count(); ++i) {
        m_portCombo->setItemData(i, PortDescription(m_portCombo->itemText(i)), Qt::ToolTipRole);
    }
    m_strSelectedDescription = PortDescription(m_portCombo->currentText());
    if (!IsPortOpenInWindow()) {
        m_statusLine.SetPort(m_portCombo->currentText(), false, m_session->Baud());
        m_statusLine.SetPortDescription(m_strSelectedDescription);
    }
}

void CMonitorDlg::RestartCounters() {
    m_session->RestartReceiveCounters();  // and the time they start from, by its event
}

void CMonitorDlg::OnTtffStart(const CampaignSettings& settings) {
    if (!m_pPort || !m_pPort->m_bRunning) {
        AfxMessageBox(QStringLiteral("Port open first!!"));
        return;
    }
    std::string error;
    m_ttffCsv.Close();
    QString folder;
    QString reason;
    if (!MakeTtffFolder(folder, reason)) {
        AfxMessageBox(QStringLiteral("Error : TTFF file could not be created!! ") + folder +
                      QStringLiteral(": ") + reason);
        return;
    }
    // Beside the Compare tab's receivers each run has its reference's.
    m_ttffCsv.SetReferenceColumns(m_compare->Simultaneous());
    if (!m_ttffCsv.CreateIn(folder.toStdString(), CTtffMeter::SystemMs() / 1000,
                            settings.reset, error)) {
        AfxMessageBox(QStringLiteral("Error : TTFF file could not be created!! ") +
                      QString::fromStdString(error));
        return;
    }
    m_ttffPage.SetRunning(true);
    m_session->Campaign().Start(settings);
    // The receivers of the Compare tab run theirs beside it, reset together.
    m_compare->StartCampaigns(settings);
    m_ttffPage.SetRuns(m_session->Campaign().Runs());
    OnStatusTimer();
}

void CMonitorDlg::OnTtffStop() {
    m_session->Campaign().Stop();
    m_compare->StopCampaigns("stopped");
}

void CMonitorDlg::OnCompareAdd(const QString& port, std::optional<ReceiverFamily> family,
                               int baud) {
    QString error;
    if (!m_compare->Add(port, family, baud, error)) {
        AfxMessageBox(QStringLiteral("Error : ") + error + QStringLiteral("!!"));
    }
    DescribePorts();
}

void CMonitorDlg::OnCompareRun(const QString& port, const TtffRun& run) {
    if (m_ttffCsv.IsOpen() && !m_compare->WriteRun(port, run)) {
        m_ttffPage.SetProgress(
            QStringLiteral("Writing %1 failed").arg(QString::fromStdString(m_ttffCsv.Path())));
    }
    m_ttffPage.SetOthers(m_compare->CampaignText());
}

void CMonitorDlg::OnTtffRun(const TtffRun& run) {
    // A file's name says its reset: a SEND of another reset starts a file of its own.
    if (m_ttffCsv.IsOpen() && m_ttffCsv.NamedReset().value_or(run.reset) != run.reset) {
        m_ttffCsv.Close();
    }
    if (!m_ttffCsv.IsOpen()) {
        // A reset sent by hand: its runs go to a file of their own.
        std::string error;
        QString folder;
        QString reason;
        m_ttffCsv.SetReferenceColumns(false);
        if (MakeTtffFolder(folder, reason) &&
            !m_ttffCsv.CreateIn(folder.toStdString(), CTtffMeter::SystemMs() / 1000, run.reset,
                                error)) {
            Report(QString::fromStdString(error));
        }
    }
    if (m_ttffCsv.IsOpen() && !(m_compare ? m_compare->WriteRun(m_strOpenPort, run)
                                          : m_ttffCsv.Append(m_strOpenPort.toStdString(), run))) {
        m_ttffPage.SetProgress(
            QStringLiteral("Writing %1 failed").arg(QString::fromStdString(m_ttffCsv.Path())));
    }
    m_ttffPage.SetRuns(m_session->Campaign().Runs());
    m_ttffPage.SetOthers(m_compare ? m_compare->CampaignText() : QString());
    m_statusLine.SetTtff(QString::fromStdString(m_session->Campaign().Meter().StatusText()));
}

void CMonitorDlg::OnTtffEnded() {
    // Beside receivers of the Compare tab still measuring, the campaign
    // ends with the last of them.
    if (m_compare && m_compare->CampaignsRunning()) {
        return;
    }
    m_ttffPage.SetRunning(false);
    ShowFamilyNote();
}

void CMonitorDlg::OnTtffExport() {
    // Before any campaign there is nothing to write.
    bool any = m_session->Campaign().Active() || !m_session->Campaign().Runs().empty();
    for (int i = 0; m_compare && i < m_compare->Added() && !any; ++i) {
        any = !m_compare->Runs(i).empty();
    }
    if (!any) {
        m_ttffPage.SetProgress(QStringLiteral("Nothing to export: no campaign has run yet"));
        return;
    }
    TtffCampaignRecord record{m_strOpenPort.toStdString(), m_session->Campaign().Settings(),
                              m_session->Campaign().Runs(), m_session->Campaign().EndMessage(), {}, {}};
    // Each reset's runs beside its own file (the Compare tab's receivers beside
    // the campaign's), a file each.
    QStringList files;
    QString error;
    const std::vector<TtffCampaignRecord> records = RecordsPerReset(record);
    const bool anyPlanned = std::any_of(records.begin(), records.end(),
                                        [](const TtffCampaignRecord& r) { return r.planned; });
    for (const TtffCampaignRecord& r : records) {
        const std::string csv = m_ttffCsv.LastPathOf(r.settings.reset);
        QString folder;
        QString reason;
        if (csv.empty() && !MakeTtffFolder(folder, reason)) {
            AfxMessageBox(QStringLiteral("Error : TTFF export failed!! ") + folder +
                          QStringLiteral(": ") + reason);
            return;
        }
        const std::string path =
            csv.empty() ? folder.toStdString() + "/" +
                              CTtffCsvFile::FileName(CTtffMeter::SystemMs() / 1000, r.settings.reset)
                        : csv;
        if (!m_compare->Export(path.substr(0, path.size() - 4), r,
                               r.planned || (!anyPlanned && &r == &records.front()), files, error)) {
            AfxMessageBox(QStringLiteral("Error : TTFF export failed!! ") + error);
            return;
        }
    }
    m_ttffPage.SetProgress(QStringLiteral("Exported to %1").arg(files.join(QStringLiteral(", "))));
}

void CMonitorDlg::OnFix(const FixRecord& fix) {
    m_accuracy.Add(fix);
    m_bAccuracyChanged = true;
    m_positionPage.SetFix(fix);
    m_lastFix = fix;
    m_lastFixAt = CTtffMeter::SteadySeconds();
    m_positionPage.SetFixAge(0.0);
    if (m_compare) {
        m_compare->SetTopFix(fix);
    }
}

void CMonitorDlg::RefreshPosition() {
    m_positionPage.SetAccuracy(m_accuracy.Compute(), m_strAccuracySince);
    m_accuracyShownAt = CTtffMeter::SteadySeconds();
    m_bAccuracyChanged = false;
}

void CMonitorDlg::OnPositionReset() {
    m_accuracy.Reset();
    m_strAccuracySince = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    RefreshPosition();
}

void CMonitorDlg::SetCommandLineReference(const AccuracyReference& reference) {
    m_commandLineReference = reference;
    m_accuracy.SetReference(reference);
    m_positionPage.SetReferenceText(QString::fromStdString(ReferenceText(reference)));
}

void CMonitorDlg::LoadReference(const QString& port) {
    std::optional<AccuracyReference> reference = m_commandLineReference;
    if (!reference) {
        reference = ParseReferencePosition(CReferenceSettings::Load(ReceiverKey(port)).toStdString());
    }
    m_accuracy.SetReference(reference);
    m_positionPage.SetReferenceText(
        reference ? QString::fromStdString(ReferenceText(*reference)) : QString());
    m_positionPage.SetReferenceError(QString());
}

void CMonitorDlg::OnReferenceEntered(const QString& text) {
    const QString trimmed = text.trimmed();
    std::optional<AccuracyReference> reference;
    if (!trimmed.isEmpty()) {
        reference = ParseReferencePosition(trimmed.toStdString());
        if (!reference) {
            m_positionPage.SetReferenceError(
                QStringLiteral("Not a position: LAT,LON or LAT,LON,ALT (degrees, metres)"));
            return;
        }
    }
    m_positionPage.SetReferenceError(QString());
    if (reference == m_accuracy.Reference()) {
        return;
    }
    m_accuracy.SetReference(reference);
    // Remembered for the receiver on this port, as its family and speed are.
    const QString port = m_strOpenPort.isEmpty() ? m_portCombo->currentText() : m_strOpenPort;
    const QString key = port.isEmpty() ? QString() : ReceiverKey(port);
    if (!key.isEmpty()) {
        CReferenceSettings::Save(key, trimmed);
    }
    RefreshPosition();
}

std::string CMonitorDlg::WriteReport() {
    RefreshPosition();
    ReportData data;
    data.program = std::string("Quenvar ") + ProgramVersion();
    const QDateTime now = QDateTime::currentDateTime();
    data.written = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    data.receiver = DescribeReceiver();
    data.port = m_strOpenPort.toStdString();
    data.source = "the window";
    if (m_sessionStartMs > 0) {
        data.started = QDateTime::fromMSecsSinceEpoch(m_sessionStartMs, Qt::UTC)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                           .toStdString();
        data.durationSeconds = static_cast<double>(CTtffMeter::SystemMs() - m_sessionStartMs) / 1000.0;
    }
    data.runs = m_session->Campaign().Runs();
    SetTimesOfRuns(data);  // with runs, as a report made from their files says
    data.ttffCharts = TtffPictures(data.runs);
    data.accuracy = m_accuracy.Compute().summary;
    data.lastFix = m_lastFix;
    data.positionCharts = PositionPictures(m_positionPage);
    data.sky = m_session->Pipeline().Sky();
    if (CSkyView* sky = m_satellitePage.findChild<CSkyView*>()) {
        data.skyCharts = SkyPictures(*sky);
    }
    QString folder;
    QString reason;
    if (!MakeTtffFolder(folder, reason)) {
        AfxMessageBox(QStringLiteral("Error : report not written!! ") + folder +
                      QStringLiteral(": ") + reason);
        return {};
    }
    const std::string base = folder.toStdString() + "/Quenvar_Report_" +
                             now.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    const std::string text = HtmlReport(data);
    std::string error;
    for (int n = 1; n < 1000; ++n) {
        const std::string file = base + (n == 1 ? "" : "_" + std::to_string(n)) + ".html";
        struct stat st {};
        if (stat(file.c_str(), &st) == 0) {
            continue;  // never replaced
        }
        if (WriteNewFile(file, text, error)) {
            m_lastReportPath = file;
            return file;
        }
        break;
    }
    AfxMessageBox(QStringLiteral("Error : report not written!! ") + QString::fromStdString(error));
    return {};
}

void CMonitorDlg::OnReport() {
    const std::string path = WriteReport();
    if (!path.empty()) {
        const QString text = QStringLiteral("Report written to %1").arg(QString::fromStdString(path));
        m_positionPage.SetMessage(text);
        m_ttffPage.SetProgress(text);
    }
}
