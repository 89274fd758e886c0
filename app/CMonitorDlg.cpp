#include "app/CMonitorDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>

#include <sys/stat.h>

#include <chrono>

#include "platform/CPortTable.h"
#include "platform/qt/DocumentsFolder.h"
#include "ttff/TtffJson.h"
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

double Monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t WallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

CMonitorDlg::CMonitorDlg(QWidget* pParent) : CMonitorDlg(pParent, nullptr) {}

CMonitorDlg::CMonitorDlg(QWidget* pParent, ISerialLayer* pLayer)
    : QDialog(pParent),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_pLayer(pLayer ? pLayer : &CPosixSerialLayer::Default()),
      m_ttffCampaign(*this, Monotonic, WallMs) {
    m_ttffTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_ttffTimer, &QTimer::timeout, this, [this] { OnTimer(kTtffTimerId); });
    connect(&m_statusTimer, &QTimer::timeout, this, &CMonitorDlg::OnStatusTimer);
    m_ttffCampaign.SetRunFinished([this](const TtffRun& run) { OnTtffRun(run); });
    m_ttffCampaign.SetCampaignEnded([this](const std::string&) { OnTtffEnded(); });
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
        m_pageTab->addTab(QStringLiteral("TTFF"));
        m_pageTab->setCurrentIndex(0);
    }

    // A page whose template cannot be made stays an empty window; it is still
    // placed and switched like the others.
    m_rawDataPage.Create(this);
    m_signalPage.Create(this);
    m_satellitePage.Create(this);
    m_ttffPage.setParent(this);
    m_ttffPage.hide();
    m_statusLine.setParent(this);
    m_statusLine.show();
    connect(&m_ttffPage, &CTtffPage::StartRequested, this, &CMonitorDlg::OnTtffStart);
    connect(&m_ttffPage, &CTtffPage::StopRequested, this, &CMonitorDlg::OnTtffStop);
    connect(&m_ttffPage, &CTtffPage::ExportRequested, this, &CMonitorDlg::OnTtffExport);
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
    m_rateSince = Monotonic();
    OnStatusTimer();
    m_statusTimer.start(kStatusPeriodMs);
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
    // The status line takes the bottom of the window; the pages keep their
    // places in what is above it.
    const int pagesCy = cy - CStatusLine::kHeight;
    QWidget* const pages[3] = {&m_rawDataPage, &m_signalPage, &m_satellitePage};
    for (int i = 0; i < 3; ++i) {
        pages[i]->setGeometry(3, 55, cx - 6, pagesCy - 58);
        pages[i]->raise();
        pages[i]->setVisible(m_pageShowFlags[i] == SWP_SHOWWINDOW);
    }
    PlaceExtras(cx, cy);
}

void CMonitorDlg::PlaceExtras(int cx, int cy) {
    const int pagesCy = cy - CStatusLine::kHeight;
    m_ttffPage.setGeometry(3, 55, cx - 6, pagesCy - 58);
    m_ttffPage.raise();
    m_ttffPage.setVisible(m_pageTab && m_pageTab->currentIndex() == kTtffTab);
    m_statusLine.setGeometry(0, cy - CStatusLine::kHeight, cx, CStatusLine::kHeight);
    m_statusLine.raise();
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
    m_statusTimer.stop();
    m_ttffCampaign.Stop("the window was closed");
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
        ResetTtff();
        m_signalPage.Clear();
        m_satellitePage.Clear();
        m_strOpenPort = port;
        m_lastLineAt = -1.0;
        m_ttffCampaign.PortBack();
        OnStatusTimer();
        return;
    }
    // Closing, whatever the caption says.
    if (m_pPort->m_bRunning && m_pPort->Close()) {
        m_pPort->m_ring.Reset();
        m_openButton->setText(QStringLiteral("OPEN"));
        m_sendButton->setEnabled(false);
        m_portCombo->setEnabled(true);
        m_ttffCampaign.PortGone("the port was closed");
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
        // A command that does not reach the port is not reported.
        const int written = m_pPort->Write(
            reinterpret_cast<const std::uint8_t*>(kResetCommands[index]), kResetCommandLength);
        // Measured in seconds as well, from the command's last byte written.
        if (written == kResetCommandLength) {
            m_ttffCampaign.ResetSent(static_cast<ResetKind>(index), m_ttffPage.Timeout());
        }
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
    m_pipeline.ClearSky();  // the sky of all constellations starts over with the pages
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

void CMonitorDlg::AppendText(const std::u16string& line) {
    m_rawDataPage.AppendText(line);
    if (!m_pipeline.LastChecksumOk()) {
        ++m_nChecksumFailures;
    }
    m_lastLineAt = Monotonic();
    ++m_nRateLines;
    m_ttffCampaign.OnLine(line);
}

bool CMonitorDlg::SendReset(ResetKind kind) {
    if (!m_pPort || !m_pPort->m_bRunning) {
        return false;
    }
    const int index = static_cast<int>(kind);
    return m_pPort->Write(reinterpret_cast<const std::uint8_t*>(kResetCommands[index]),
                          kResetCommandLength) == kResetCommandLength;
}

bool CMonitorDlg::DeviceGone() const {
    // Only a device known by its path can be seen going away.
    const auto* posix = dynamic_cast<const CPosixSerialLayer*>(m_pLayer);
    if (!posix || m_strOpenPort.isEmpty()) {
        return false;
    }
    const auto path = posix->Table().Lookup(m_strOpenPort.toStdU16String());
    struct stat st {};
    return path && stat(path->c_str(), &st) != 0;
}

void CMonitorDlg::OnStatusTimer() {
    const double now = Monotonic();
    const bool open = m_pPort && m_pPort->m_bRunning;
    const bool gone = open && DeviceGone();
    if (gone && m_ttffCampaign.Meter().Running()) {
        m_ttffCampaign.PortGone("device gone");
    }
    m_ttffCampaign.Tick();

    m_statusLine.SetPort(m_strOpenPort, open, kBaudRate);
    m_statusLine.SetDataAge(open && m_lastLineAt >= 0.0 ? now - m_lastLineAt : -1.0, gone);
    if (now - m_rateSince >= 1.0) {
        m_rate = static_cast<double>(m_nRateLines) / (now - m_rateSince);
        m_nRateLines = 0;
        m_rateSince = now;
    }
    m_statusLine.SetRate(open ? m_rate : 0.0);
    m_statusLine.SetChecksumFailures(m_nChecksumFailures);
    m_statusLine.SetTtff(QString::fromStdString(m_ttffCampaign.Meter().StatusText()));
    if (m_ttffCampaign.Active()) {
        m_ttffPage.SetProgress(QString::fromStdString(m_ttffCampaign.ProgressText()));
    }
}

void CMonitorDlg::OnTtffStart(const CampaignSettings& settings) {
    if (!m_pPort || !m_pPort->m_bRunning) {
        AfxMessageBox(QStringLiteral("Port open first!!"));
        return;
    }
    std::string error;
    m_ttffCsv.Close();
    if (!m_ttffCsv.CreateIn(DocumentsFolder().toStdString(), WallMs() / 1000, settings.reset,
                            error)) {
        AfxMessageBox(QStringLiteral("Error : TTFF file could not be created!! ") +
                      QString::fromStdString(error));
        return;
    }
    m_ttffPage.SetRunning(true);
    m_ttffCampaign.Start(settings);
    m_ttffPage.SetRuns(m_ttffCampaign.Runs());
    OnStatusTimer();
}

void CMonitorDlg::OnTtffStop() {
    m_ttffCampaign.Stop();
}

void CMonitorDlg::OnTtffRun(const TtffRun& run) {
    if (!m_ttffCsv.IsOpen()) {
        // A reset sent by hand: its runs go to a file of their own.
        std::string error;
        m_ttffCsv.CreateIn(DocumentsFolder().toStdString(), WallMs() / 1000, run.reset, error);
    }
    if (m_ttffCsv.IsOpen() && !m_ttffCsv.Append(m_strOpenPort.toStdString(), run)) {
        m_ttffPage.SetProgress(QStringLiteral("Writing %1 failed")
                                   .arg(QString::fromStdString(m_ttffCsv.Path())));
    }
    m_ttffPage.SetRuns(m_ttffCampaign.Runs());
    m_statusLine.SetTtff(QString::fromStdString(m_ttffCampaign.Meter().StatusText()));
}

void CMonitorDlg::OnTtffEnded() {
    m_ttffPage.SetRunning(false);
    m_ttffPage.SetProgress(QString::fromStdString(m_ttffCampaign.ProgressText()));
}

void CMonitorDlg::OnTtffExport() {
    const std::string csv = m_ttffCsv.Path();
    std::string path = csv.empty()
                           ? DocumentsFolder().toStdString() + "/" +
                                 CTtffCsvFile::FileName(WallMs() / 1000,
                                                        m_ttffCampaign.Settings().reset)
                           : csv;
    path = path.substr(0, path.size() - 4);
    TtffCampaignRecord record{m_strOpenPort.toStdString(), m_ttffCampaign.Settings(),
                              m_ttffCampaign.Runs(), m_ttffCampaign.EndMessage()};
    const std::string text = TtffJsonDocument({record});
    std::string error;
    for (int n = 1; n < 1000; ++n) {
        const std::string file = path + (n == 1 ? "" : "_" + std::to_string(n)) + ".json";
        struct stat st {};
        if (stat(file.c_str(), &st) == 0) {
            continue;
        }
        if (WriteNewFile(file, text, error)) {
            m_ttffPage.SetProgress(QStringLiteral("Exported to %1").arg(QString::fromStdString(file)));
            return;
        }
        break;
    }
    AfxMessageBox(QStringLiteral("Error : TTFF export failed!! ") + QString::fromStdString(error));
}
