#include "app/CMonitorDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>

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

CMonitorDlg::CMonitorDlg(QWidget* pParent) : CMonitorDlg(pParent, nullptr) {}

CMonitorDlg::CMonitorDlg(QWidget* pParent, ISerialLayer* pLayer)
    : QDialog(pParent),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_pLayer(pLayer ? pLayer : &CPosixSerialLayer::Default()) {
    m_ttffTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_ttffTimer, &QTimer::timeout, this, [this] { OnTimer(kTtffTimerId); });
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

    {
        // Adding tabs is not a selection change by the user.
        const QSignalBlocker blocker(m_pageTab);
        m_pageTab->addTab(QStringLiteral("RawData"));
        m_pageTab->addTab(QStringLiteral("Signal"));
        m_pageTab->addTab(QStringLiteral("Satellite"));
        m_pageTab->addTab(QStringLiteral("Table"));
        m_pageTab->setCurrentIndex(0);
    }

    // A page whose template cannot be made stays an empty window; it is still
    // placed and switched like the others.
    m_rawDataPage.Create(this);
    m_signalPage.Create(this);
    m_satellitePage.Create(this);
    m_tablePage.Create(this);
    m_bPagesCreated = true;

    m_pageShowFlags[0] = SWP_SHOWWINDOW;
    for (int i = 1; i < kPages; ++i) {
        m_pageShowFlags[i] = SWP_HIDEWINDOW;
    }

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

void CMonitorDlg::PlacePages(int cx, int cy) {
    QWidget* const pages[kPages] = {&m_rawDataPage, &m_signalPage, &m_satellitePage, &m_tablePage};
    for (int i = 0; i < kPages; ++i) {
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
    for (int i = 0; i < kPages; ++i) {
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

void CMonitorDlg::UpdateSky(const GnssSky& sky) {
    m_signalPage.UpdateSky(sky);
    m_satellitePage.UpdateSky(sky);
    m_tablePage.UpdateSky(sky);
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
        ResetTtff();
        m_signalPage.Clear();
        m_satellitePage.Clear();
        m_tablePage.Clear();
        return;
    }
    // Closing, whatever the caption says.
    if (m_pPort->m_bRunning && m_pPort->Close()) {
        m_pPort->m_ring.Reset();
        m_openButton->setText(QStringLiteral("OPEN"));
        m_sendButton->setEnabled(false);
        m_portCombo->setEnabled(true);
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
        m_tablePage.Clear();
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
