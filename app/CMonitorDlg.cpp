#include "app/CMonitorDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTime>

#include "platform/CDeviceWatcher.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/CDialogBuilder.h"
#include "platform/qt/CPortEvent.h"
#include "res/DialogTemplate.h"
#include "res/resource.h"
#include "serial/CGpsPort.h"

namespace {

constexpr int kBaudRate = 9600;

// SiRF message 104 (navigation initialisation) with latitude, longitude and
// altitude 0, clock offset 96000, 12 channels; the last field is the reset:
// 1 hot, 2 warm, 4 cold, 8 clear memory. Indexed by the reset list's items.
constexpr char kResetCommands[4][35] = {
    "$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n",
    "$PSRF104,0,0,0,96000,0,0,12,2*1C\r\n",
    "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n",
    "$PSRF104,0,0,0,96000,0,0,12,8*16\r\n",
};
constexpr int kResetCommandLength = 34;

QIcon LoadIcon(int id) {
    if (id == IDR_MAINFRAME) {
        return QIcon(QStringLiteral(":/quenvar/quenvar.png"));
    }
    return QIcon();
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
    if (!pLayer && !pWatcher) {
        m_ownWatcher = std::make_unique<CDeviceWatcher>(CPortTable::Global());
        m_pWatcher = m_ownWatcher.get();
    }
    m_ttffTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_ttffTimer, &QTimer::timeout, this, [this] { OnTimer(kTtffTimerId); });
    m_rescanTimer.setSingleShot(true);
    connect(&m_rescanTimer, &QTimer::timeout, this, [this] { FollowDevices(true); });
    connect(&m_devicePollTimer, &QTimer::timeout, this, [this] { FollowDevices(false); });
}

CMonitorDlg::~CMonitorDlg() {
    OnDestroy();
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

    m_pPort = new CGpsPort(&m_portOwner, CGpsPort::WM_GPS_DATA, m_pLayer);
    StartWatching();

    {
        // Adding tabs is not a selection change by the user.
        const QSignalBlocker blocker(m_pageTab);
        m_pageTab->addTab(QStringLiteral("RawData"));
        m_pageTab->addTab(QStringLiteral("Signal"));
        m_pageTab->addTab(QStringLiteral("Satellite"));
        m_pageTab->setCurrentIndex(0);
    }

    // A page whose template cannot be made stays an empty window; it is still
    // placed and switched like the others.
    m_rawDataPage.Create(this);
    m_signalPage.Create(this);
    m_satellitePage.Create(this);
    m_bPagesCreated = true;

    m_pageShowFlags[0] = SWP_SHOWWINDOW;
    m_pageShowFlags[1] = SWP_HIDEWINDOW;
    m_pageShowFlags[2] = SWP_HIDEWINDOW;

    m_pipeline.ClearLine();
    ResetTtff();

    for (const char* text : {"Hot", "Warm", "Cold", "Factory"}) {
        CDialogBuilder::AddString(m_resetCombo, QString::fromLatin1(text));
    }
    m_resetCombo->setCurrentIndex(0);

    // Show "RawData" at once rather than at the first size or tab change.
    PlacePages(width(), height());
    return true;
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
        connect(m_pDeviceNotifier, &QSocketNotifier::activated, this,
                &CMonitorDlg::OnDeviceEvents);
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
    if (IsPortOpenInWindow()) {
        const int number = CPortTable::ParsePortName(m_strOpenPort.toStdU16String());
        if (changes.Added(number)) {
            // Back, or replaced between two looks: the port held is dead.
            m_bDeviceGone = true;
            TryReopen();
        } else if (changes.Removed(number)) {
            m_bDeviceGone = true;
            ShowPortDevice(m_strOpenPort + QStringLiteral(": device gone, waiting for it"));
            emit PortDeviceGone(m_strOpenPort);
        } else if (m_bDeviceGone) {
            TryReopen();  // back before, but could not be opened then
        }
    }
    if (probeAlways || changes.Any()) {
        RefreshPortList();
    }
}

void CMonitorDlg::TryReopen() {
    const std::u16string name = m_strOpenPort.toStdU16String();
    const std::optional<std::string> path = m_pWatcher->Table().Lookup(name);
    // Not back yet, or back but not usable yet (the system is still setting
    // its owner and mode): a later device event tries again.
    if (!path || !m_pLayer->Probe(name)) {
        return;
    }
    OnGpsData();  // what arrived before it went away
    if (!m_pPort->Reopen()) {
        return;
    }
    m_bDeviceGone = false;
    const QString where = QString::fromStdString(*path);
    const QString marker = QStringLiteral("# %1 reopened %2 (%3)\r\n")
                               .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                    m_strOpenPort, where);
    AppendText(marker.toStdU16String());
    ShowPortDevice(m_strOpenPort + QStringLiteral(" reopened (") + where + QLatin1Char(')'));
    emit PortReopened(m_strOpenPort, where);
}

void CMonitorDlg::ShowPortDevice(const QString& text) {
    m_strPortDevice = text;
    // The status line under the pages shows PortDeviceText().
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
}

void CMonitorDlg::PlacePages(int cx, int cy) {
    QWidget* const pages[3] = {&m_rawDataPage, &m_signalPage, &m_satellitePage};
    for (int i = 0; i < 3; ++i) {
        pages[i]->setGeometry(3, 55, cx - 6, cy - 58);
        pages[i]->raise();
        pages[i]->setVisible(m_pageShowFlags[i] == SWP_SHOWWINDOW);
    }
}

void CMonitorDlg::OnSelchangePageTab() {
    if (!m_bPagesCreated) {
        return;
    }
    const QRect client = rect();
    const int sel = m_pageTab->currentIndex();
    for (int i = 0; i < 3; ++i) {
        m_pageShowFlags[i] = (i == sel) ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    }
    PlacePages(client.width(), client.height());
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
    // Closes the port if it is open and ends the reader thread.
    delete m_pPort;
    m_pPort = nullptr;
    QCoreApplication::removePostedEvents(this, CPortEvent::EventType());
    m_portOwner.NotifyReceived();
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
        m_pipeline.OnGpsData(m_pPort->m_ring);
    }
}

void CMonitorDlg::ShowMessage(const std::u16string& text) {
    AfxMessageBox(text);
}

void CMonitorDlg::OnOpenClose() {
    if (m_openButton->text() == QLatin1String("OPEN")) {
        const QString port = m_portCombo->currentText();
        if (port.isEmpty()) {
            AfxMessageBox(QStringLiteral("Error : no port selected!!"));
            return;
        }
        if (!m_pPort->Open(port.toStdU16String(), kBaudRate)) {
            AfxMessageBox(QStringLiteral("Error : port open failed!!"));
            return;
        }
        m_openButton->setText(QStringLiteral("CLOSE"));
        m_sendButton->setEnabled(true);
        m_portCombo->setEnabled(false);
        m_strOpenPort = port;
        ResetTtff();
        m_signalPage.Clear();
        m_satellitePage.Clear();
        return;
    }
    // Closing, whatever the caption says. A port whose device went away and
    // could not be opened again when it came back holds nothing any more:
    // closing it in the window is all that is left to do.
    const bool nothingHeld = m_bDeviceGone && !m_pPort->IsHeld();
    if (nothingHeld || (m_pPort->m_bRunning && m_pPort->Close())) {
        m_pPort->m_ring.Reset();
        m_openButton->setText(QStringLiteral("OPEN"));
        m_sendButton->setEnabled(false);
        m_portCombo->setEnabled(true);
        m_strOpenPort.clear();
        if (m_bDeviceGone) {
            m_bDeviceGone = false;
            ShowPortDevice(QString());
            FollowDevices(true);  // the port gone leaves the list
        }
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
        // A command that does not reach the port is not reported.
        m_pPort->Write(reinterpret_cast<const std::uint8_t*>(kResetCommands[index]),
                       kResetCommandLength);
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
    }
}

void CMonitorDlg::ResetTtff() {
    m_pipeline.ClearFixed();
    m_nTtffCount = 0;
    SetTtffTitle();
}

void CMonitorDlg::AdvanceTtff() {
    m_nTtffCount = m_nTtffCount + 1;
    SetTtffTitle();
}

void CMonitorDlg::SetTtffTitle() {
    setWindowTitle(QString::asprintf("Quenvar   TTFF : %d", m_nTtffCount));
}
