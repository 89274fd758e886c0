// The "Receiver" tab and the receiver families through the main dialog: each
// family's commands at the receiver's end of a pseudo-terminal, the marker
// lines in RawData and the log, typed commands, the choices remembered per
// port, and against the simulator of each family: detected, its resets
// obeyed (the fix lost and regained, the TTFF restarted), another family's
// reset ignored, and the automatic speed finding it.

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include <QDate>
#include <QLineEdit>
#include <QTest>

#include <termios.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "SimulatorChild.h"
#include "app/CMonitorDlg.h"
#include "pages/CStatusLine.h"
#include "pages/CRawDataPage.h"
#include "pages/CReceiverPage.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/DocumentsFolder.h"
#include "receivers/CReceiverCommands.h"
#include "serial/CGpsPort.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

// The choices each port remembers start empty and are left empty.
void ForgetChoices() {
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
              QStringLiteral("quenvar"))
        .clear();
}

class ReceiverTabTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetChoices(); }
    void TearDown() override {
        dlg.reset();
        ForgetChoices();
    }

    void Make(const std::string& path, int number = 1) {
        ASSERT_TRUE(table.AddExplicit(number, path));
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        page = dlg->findChild<CReceiverPage*>();
        ASSERT_NE(page, nullptr);
    }

    void Open() {
        c->openButton->click();
        ASSERT_EQ(c->openButton->text(), "CLOSE") << messages.Texts().join('|').toStdString();
    }

    void Send(int resetIndex) {
        c->resetCombo->setCurrentIndex(resetIndex);
        c->sendButton->click();
    }

    template <class T>
    T* Child(const char* name) {
        return page->findChild<T*>(QString::fromLatin1(name));
    }

    QString RawText() {
        auto* raw = dlg->findChild<CRawDataPage*>();
        auto* edit = qobject_cast<QPlainTextEdit*>(CDialogBuilder::Find(raw, IDC_RAW_EDIT));
        return edit ? edit->toPlainText() : QString();
    }

    // Waits until `count` more RMC sentences (told apart by their time) have
    // arrived; true when they did, and `sawStatus` saw each one's status.
    bool WaitRmcs(int count, std::string& statuses, int timeoutMs = 20000) {
        double last = dlg->LastRmc().second + dlg->LastRmc().minute * 60.0;
        int seen = 0;
        return WaitUntil(
            [&] {
                const RmcInfo& rmc = dlg->LastRmc();
                const double now = rmc.second + rmc.minute * 60.0;
                if (now != last) {
                    last = now;
                    statuses.push_back(static_cast<char>(rmc.status));
                    ++seen;
                }
                return seen >= count;
            },
            timeoutMs);
    }

    bool WaitForStatus(char status, int timeoutMs = 20000) {
        return WaitUntil([&] { return dlg->LastRmc().status == status; }, timeoutMs);
    }

    CPortTable table;
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
    CReceiverPage* page = nullptr;
};

TEST_F(ReceiverTabTest, TheTabAfterTheSpecifiedPagesWithItsDefaults) {
    PtyPair pty;
    Make(pty.SlavePath());
    const int tab = [&] {
        for (int i = 0; i < c->pageTab->count(); ++i) {
            if (c->pageTab->tabText(i) == "Receiver") {
                return i;
            }
        }
        return -1;
    }();
    ASSERT_GT(tab, 2);
    c->pageTab->setCurrentIndex(tab);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), QRect(3, 55, dlg->width() - 6, dlg->height() - CStatusLine::kHeight - 58));
    EXPECT_FALSE(page->FamilyChoice());  // Auto
    EXPECT_EQ(page->SpeedChoice(), 9600);
    EXPECT_EQ(dlg->EffectiveFamily(), ReceiverFamily::Sirf);
    // Every speed a tty offers is in the list, and Auto.
    auto* speeds = Child<QComboBox>("speedCombo");
    ASSERT_NE(speeds, nullptr);
    EXPECT_EQ(speeds->count(), static_cast<int>(CPosixSerialLayer::Bauds().size()) + 1);
    for (const char* text : {"Auto", "4800", "38400", "115200", "921600"}) {
        EXPECT_GE(speeds->findText(text), 0) << text;
    }
    c->pageTab->setCurrentIndex(0);
    EXPECT_FALSE(page->isVisible());
}

// What SEND writes for every family and reset, byte for byte at the far end.
TEST_F(ReceiverTabTest, SendWritesTheChosenFamilysResets) {
    PtyPair pty;
    Make(pty.SlavePath());
    Open();
    struct Case {
        ReceiverFamily family;
        int index;
        std::string bytes;
    };
    const std::string ubxCold = Bytes({0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x0E, 0x61});
    const Case cases[] = {
        {ReceiverFamily::Sirf, 0, "$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n"},
        {ReceiverFamily::Sirf, 1, "$PSRF104,0,0,0,96000,0,0,12,2*1C\r\n"},
        {ReceiverFamily::Sirf, 2, "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n"},
        {ReceiverFamily::Sirf, 3, "$PSRF104,0,0,0,96000,0,0,12,8*16\r\n"},
        {ReceiverFamily::MediaTek, 0, "$PMTK101*32\r\n"},
        {ReceiverFamily::MediaTek, 1, "$PMTK102*31\r\n"},
        {ReceiverFamily::MediaTek, 2, "$PMTK103*30\r\n"},
        {ReceiverFamily::MediaTek, 3, "$PMTK104*37\r\n"},
        {ReceiverFamily::Ublox, 0, Bytes({0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x68})},
        {ReceiverFamily::Ublox, 1, Bytes({0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x11, 0x6C})},
        {ReceiverFamily::Ublox, 2, ubxCold},
        {ReceiverFamily::Ublox, 3,
         Bytes({0xB5, 0x62, 0x06, 0x09, 0x0D, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0xFF, 0xFF, 0x00, 0x00, 0x03, 0x1B, 0x9A}) + ubxCold},
    };
    for (const Case& k : cases) {
        page->SetFamilyChoice(k.family);
        Send(k.index);
        SCOPED_TRACE(std::string(FamilyName(k.family)) + " " + std::to_string(k.index));
        EXPECT_EQ(pty.Receive(k.bytes.size()), k.bytes);
        EXPECT_EQ(pty.Receive(1, 50), "");  // nothing more
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

TEST_F(ReceiverTabTest, EveryCommandSentHasItsMarkerLineInRawDataAndTheLog) {
    QTemporaryDir documents;
    SetDocumentsFolder(documents.path());
    PtyPair pty;
    Make(pty.SlavePath());
    Open();
    auto* raw = dlg->findChild<CRawDataPage*>();
    auto* logButton = qobject_cast<QPushButton*>(CDialogBuilder::Find(raw, IDC_LOG_BUTTON));
    ASSERT_NE(logButton, nullptr);
    logButton->click();
    ASSERT_EQ(logButton->text(), "Stop");

    const std::string gga = Sentence("GPGGA,120000.000,,,,,0,00,,,M,,M,,");
    pty.Send(gga);
    ASSERT_TRUE(WaitUntil([&] { return RawText().contains("GPGGA"); }));
    // With the family on Auto, the first sentence brought every family's query.
    EXPECT_EQ(pty.Receive(13 + 8),
              std::string("$PMTK605*31\r\n\xB5\x62\x0A\x04\x00\x00\x0E\x34", 21));
    page->SetFamilyChoice(ReceiverFamily::MediaTek);
    Send(2);
    EXPECT_EQ(pty.Receive(13), "$PMTK103*30\r\n");
    Child<QPushButton>("identifyButton")->click();
    EXPECT_EQ(pty.Receive(13), "$PMTK605*31\r\n");
    auto* command = Child<QComboBox>("commandCombo");
    command->setEditText("$PMTK000");
    Child<QPushButton>("commandButton")->click();
    EXPECT_EQ(pty.Receive(13), "$PMTK000*32\r\n");
    page->SetFamilyChoice(ReceiverFamily::Ublox);
    Send(0);
    EXPECT_EQ(pty.Receive(12).size(), 12u);
    // A sentence that arrives in two parts around a command: the marker comes
    // between whole lines.
    const std::string rmc = Sentence("GPRMC,120001.000,V,,,,,,,010120,,,N");
    pty.Send(rmc.substr(0, 10));
    Pump(50);
    Send(1);
    pty.Send(rmc.substr(10));
    ASSERT_TRUE(WaitUntil([&] { return RawText().contains("GPRMC"); }));
    logButton->click();

    const QStringList lines = RawText().split('\n', Qt::SkipEmptyParts);
    const QRegularExpression marker(QStringLiteral(R"(^# \d\d:\d\d:\d\d\.\d\d\d sent (.*)$)"));
    QStringList sent;
    for (const QString& line : lines) {
        const auto m = marker.match(line);
        if (m.hasMatch()) {
            sent << m.captured(1);
        }
    }
    EXPECT_EQ(sent, QStringList({"Identify (MediaTek): $PMTK605*31",
                                 "Identify (u-blox): B5 62 0A 04 00 00 0E 34",
                                 "Cold reset (MediaTek): $PMTK103*30",
                                 "Identify (MediaTek): $PMTK605*31", "Command: $PMTK000*32",
                                 "Hot reset (u-blox): B5 62 06 04 04 00 00 00 02 00 10 68",
                                 "Warm reset (u-blox): B5 62 06 04 04 00 01 00 02 00 11 6C"}));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().startsWith("$GPRMC,120001.000,V"));
    EXPECT_TRUE(lines[lines.size() - 2].contains("Warm reset (u-blox)"));

    // The log holds its first line, which says what it holds (the receiver
    // as known when the log started), then exactly what was shown, markers
    // with their CR LF.
    const QStringList logs = QDir(documents.path()).entryList({"GPSLogFile_*.txt"});
    ASSERT_EQ(logs.size(), 1);
    QFile file(documents.filePath(logs[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray log = file.readAll();
    const qsizetype firstEnd = log.indexOf('\n') + 1;
    const QString first = QString::fromLatin1(log.left(firstEnd));
    const QRegularExpression header(
        QStringLiteral(R"(^# \d{4}-\d\d-\d\d \d\d:\d\d:\d\d Quenvar \S+ COM1 %1 9600 baud, )"
                       R"(SiRF assumed: not identified\r\n$)")
            .arg(QRegularExpression::escape(QString::fromStdString(pty.SlavePath()))));
    EXPECT_TRUE(header.match(first).hasMatch()) << first.toStdString();
    log.remove(0, firstEnd);
    EXPECT_EQ(QString::fromLatin1(log).remove('\r'), RawText());
    EXPECT_EQ(log.count("\r\n"), lines.size());
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    SetDocumentsFolder(QString());
}

TEST_F(ReceiverTabTest, TypedCommandsAndTheirHistory) {
    PtyPair pty;
    Make(pty.SlavePath());
    auto* command = Child<QComboBox>("commandCombo");
    auto* button = Child<QPushButton>("commandButton");
    command->setEditText("$PMTK000");
    button->click();
    EXPECT_EQ(messages.Texts(), QStringList({"Port open first!!"}));
    // Refused: it stays in the field, marked, and out of the history.
    EXPECT_EQ(page->CommandText(), "$PMTK000");
    EXPECT_TRUE(page->IsCommandMarked());
    EXPECT_TRUE(page->History().isEmpty());
    messages.Clear();
    Open();
    struct Case {
        const char* typed;
        std::string bytes;
    };
    const Case cases[] = {
        {"$PMTK605", "$PMTK605*31\r\n"},
        {"$PMTK605*31", "$PMTK605*31\r\n"},
        {"b5 62 0a 04 00 00 0e 34", Bytes({0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34})},
    };
    for (const Case& k : cases) {
        command->setEditText(k.typed);
        button->click();
        EXPECT_EQ(pty.Receive(k.bytes.size()), k.bytes) << k.typed;
    }
    EXPECT_EQ(page->History(), QStringList({"b5 62 0a 04 00 00 0e 34", "$PMTK605*31", "$PMTK605"}));
    EXPECT_TRUE(command->currentText().isEmpty());
    EXPECT_FALSE(page->IsCommandMarked()) << "sent: the mark went";
    for (const char* refused : {"hello", "B5 6Z"}) {
        messages.Clear();
        command->setEditText(refused);
        button->click();
        EXPECT_EQ(messages.Texts(),
                  QStringList({"Error : type NMEA text starting with $ or hex bytes!!"}));
        EXPECT_EQ(page->CommandText(), refused);
        EXPECT_TRUE(page->IsCommandMarked()) << refused;
        EXPECT_EQ(pty.Receive(1, 50), "");
    }
    EXPECT_EQ(page->History().size(), 3) << page->History().join('|').toStdString();
    // A command must fit one marker line of the log, "# HH:MM:SS.mmm sent
    // Command: " and its text and CR LF, at most 4096 characters; hex bytes
    // are shown three characters a byte, so 1355 fit and 1356 do not.
    const auto hex = [](int n) { return QString("FF").repeated(n); };
    struct LengthCase {
        QString typed;
        bool sent;
    };
    const LengthCase lengths[] = {
        {hex(1355), true},
        {hex(1356), false},
        {"$PX" + QString(4200, 'x'), false},
        {"$PX" + QString(4036, 'x') + ",$GPRMC,120001.000,A,4807.0380,N,01131.0020,E", false},
    };
    for (const LengthCase& k : lengths) {
        messages.Clear();
        command->setEditText(k.typed);
        button->click();
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
        if (k.sent) {
            EXPECT_EQ(pty.Receive(1355), std::string(1355, '\xFF'));
            EXPECT_FALSE(page->IsCommandMarked());
            EXPECT_EQ(page->History().front(), k.typed);
        } else {
            EXPECT_TRUE(page->IsCommandMarked()) << k.typed.size();
            EXPECT_EQ(page->CommandText(), k.typed);
            EXPECT_EQ(command->lineEdit()->toolTip(),
                      "Not sent: longer than one log line holds (4096 characters with its time)");
            EXPECT_EQ(pty.Receive(1, 50), "") << k.typed.size();
        }
    }
    EXPECT_EQ(page->History().size(), 4) << page->History().join('|').toStdString();
    // Mended, it goes, and the mark with it.
    QTest::keyClick(command->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(page->IsCommandMarked());
    command->setEditText("B5 62 0A 04 00 00 0E 34");
    button->click();
    EXPECT_EQ(pty.Receive(8), Bytes({0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34}));
    EXPECT_EQ(page->History().front(), "B5 62 0A 04 00 00 0E 34");
    EXPECT_TRUE(page->CommandText().isEmpty());
}

// Choices made on the Receiver tab are remembered per receiver (here known
// by its path), with their date; the command line's apply to its run only
// and are never stored.
TEST_F(ReceiverTabTest, ChoicesAreRememberedPerReceiverAndTheCommandLineOnlyForItsRun) {
    PtyPair com1, com2;
    ASSERT_TRUE(table.AddExplicit(2, com2.SlavePath()));
    Make(com1.SlavePath());
    const QString today = "remembered from " + QDate::currentDate().toString(Qt::ISODate);
    ASSERT_EQ(c->portCombo->currentText(), "COM1");
    EXPECT_EQ(page->RememberedText(), "") << "never chosen: the defaults";
    page->SetFamilyChoice(ReceiverFamily::Ublox);
    ASSERT_TRUE(page->SetSpeedChoice(38400));
    EXPECT_EQ(page->RememberedText(), today);
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    EXPECT_EQ(page->FamilyChoice(), std::nullopt) << "another receiver: the defaults";
    EXPECT_EQ(page->SpeedChoice(), 9600);
    page->SetFamilyChoice(ReceiverFamily::MediaTek);
    ASSERT_TRUE(page->SetSpeedChoice(0));
    Open();
    termios tio{};
    ASSERT_EQ(tcgetattr(com2.Slave(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));  // Auto starts at 9600
    c->openButton->click();
    dlg.reset();

    const auto run = [&](std::optional<std::optional<ReceiverFamily>> family,
                         std::optional<int> baud) {
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        if (family) {
            dlg->SetCommandLineFamily(*family);
        }
        if (baud) {
            dlg->SetCommandLineBaud(*baud);
        }
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        page = dlg->findChild<CReceiverPage*>();
    };
    // The next run finds them again, receiver by receiver.
    run(std::nullopt, std::nullopt);
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::Ublox);
    EXPECT_EQ(page->SpeedChoice(), 38400);
    EXPECT_EQ(page->RememberedText(), today);
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::MediaTek);
    EXPECT_EQ(page->SpeedChoice(), 0);

    // Given on the command line, a choice applies to this run, every port;
    // opening a port does not store it.
    run(ReceiverFamily::Sirf, 115200);
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::Sirf);
    EXPECT_EQ(page->SpeedChoice(), 115200);
    EXPECT_EQ(page->RememberedText(), "from the command line, for this run");
    Open();
    c->openButton->click();
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::Sirf);
    EXPECT_EQ(page->SpeedChoice(), 115200);
    // A speed chosen on the tab in that run is stored; the family given on
    // the command line is not.
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM1"));
    ASSERT_TRUE(page->SetSpeedChoice(4800));
    EXPECT_EQ(page->RememberedText(), today + "; family from the command line");

    run(std::nullopt, std::nullopt);
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::Ublox);
    EXPECT_EQ(page->SpeedChoice(), 4800);
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::MediaTek);
    EXPECT_EQ(page->SpeedChoice(), 0);
    dlg.reset();

    // The receiver, not its COM number: COM2's receiver now on COM5.
    table.Clear();
    ASSERT_TRUE(table.AddExplicit(5, com2.SlavePath()));
    ASSERT_TRUE(table.AddExplicit(2, com1.SlavePath()));
    run(std::nullopt, std::nullopt);
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM5"));
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::MediaTek);
    EXPECT_EQ(page->SpeedChoice(), 0);
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::Ublox);
    EXPECT_EQ(page->SpeedChoice(), 4800);
}

// The Output set on a u-blox receiver is remembered for that receiver as its
// other choices are: shown again when it is selected, in this run or the
// next, whatever is chosen for it later; another receiver shows NMEA.
TEST_F(ReceiverTabTest, TheOutputSetIsRememberedForItsReceiver) {
    PtyPair com1, com2;
    ASSERT_TRUE(table.AddExplicit(2, com2.SlavePath()));
    Make(com1.SlavePath());
    const QString today = "remembered from " + QDate::currentDate().toString(Qt::ISODate);
    ASSERT_EQ(c->portCombo->currentText(), "COM1");
    page->SetFamilyChoice(ReceiverFamily::Ublox);
    ASSERT_TRUE(page->IsOutputChoiceShown());
    EXPECT_EQ(page->OutputChoice(), 0) << "never set: NMEA";
    Open();
    page->SetOutputChoice(1);
    dlg->OnOutputChosen();
    EXPECT_EQ(page->OutputOutcome(), "Output: setting UBX...");
    EXPECT_EQ(page->RememberedText(), today);
    c->openButton->click();

    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    EXPECT_EQ(page->OutputChoice(), 0) << "another receiver";
    EXPECT_EQ(page->OutputOutcome(), "") << "the outcome was COM1's";
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM1"));
    EXPECT_EQ(page->OutputChoice(), 1);

    const auto run = [&] {
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        page = dlg->findChild<CReceiverPage*>();
    };
    run();
    ASSERT_EQ(c->portCombo->currentText(), "COM1");
    EXPECT_EQ(page->FamilyChoice(), ReceiverFamily::Ublox);
    EXPECT_EQ(page->OutputChoice(), 1);
    EXPECT_EQ(page->RememberedText(), today);
    // Set again, then the speed chosen: the Output stays what was set last.
    Open();
    page->SetOutputChoice(2);
    dlg->OnOutputChosen();
    c->openButton->click();
    ASSERT_TRUE(page->SetSpeedChoice(38400));
    run();
    EXPECT_EQ(page->OutputChoice(), 2);
    EXPECT_EQ(page->SpeedChoice(), 38400);
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM2"));
    EXPECT_EQ(page->OutputChoice(), 0);
}

// Against the simulator of each family, through the window: the family is
// detected; its cold reset loses the fix, restarts the TTFF and the fix comes
// back; each of its resets is obeyed; another family's cold reset is ignored.
struct FamilyCase {
    const char* name;
    ReceiverFamily family;
    ReceiverFamily other;
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.name;
}

// The statuses of the RMC sentences in the window's log, in the order
// received. The log holds every line the window took in and the marker of
// every command sent, where it was sent; watching the last RMC between two
// turns of the event loop misses a short spell without a fix on a busy
// machine, where one turn takes in several receiver seconds at once.
class LogStatuses {
public:
    void Start(CMonitorDlg& dlg, const QString& folder) {
        m_folder = folder;
        auto* raw = dlg.findChild<CRawDataPage*>();
        auto* logButton = qobject_cast<QPushButton*>(CDialogBuilder::Find(raw, IDC_LOG_BUTTON));
        ASSERT_NE(logButton, nullptr);
        logButton->click();
        ASSERT_EQ(logButton->text(), "Stop");
    }
    // Where the log ends now: a command sent next has its marker after it.
    std::size_t Here() { return Read().size(); }
    // The statuses of the RMCs after `from`, each RMC of a new second once.
    std::string After(std::size_t from) {
        const std::string log = Read();
        std::string statuses;
        std::string lastTime;
        for (std::size_t at = from; at < log.size();) {
            const std::size_t end = log.find('\n', at);
            if (end == std::string::npos) {
                break;  // a line still coming
            }
            const std::string line = log.substr(at, end - at);
            at = end + 1;
            if (line.size() > 7 && line[0] == '$' && line.compare(3, 4, "RMC,") == 0) {
                const std::size_t comma = line.find(',', 7);
                const std::string time = line.substr(7, comma - 7);
                if (comma != std::string::npos && comma + 1 < line.size() && time != lastTime) {
                    statuses.push_back(line[comma + 1]);
                    lastTime = time;
                }
            }
        }
        return statuses;
    }

private:
    std::string Read() {
        const QStringList logs = QDir(m_folder).entryList({"GPSLogFile_*.txt"});
        if (logs.size() != 1) {
            return {};
        }
        QFile file(QDir(m_folder).filePath(logs[0]));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QString m_folder;
};

class SimulatedFamilyTest : public ReceiverTabTest,
                            public ::testing::WithParamInterface<FamilyCase> {
protected:
    // Sends the reset and waits, in the log after its marker, for the fix to
    // be lost and then regained.
    bool SendAndSeeTheFixGoAndReturn(int index) {
        const std::size_t from = log.Here();
        Send(index);
        return WaitUntil(
            [&] {
                const std::string statuses = log.After(from);
                const std::size_t lost = statuses.find('V');
                return lost != std::string::npos && statuses.find('A', lost) != std::string::npos;
            },
            20000);
    }

    QTemporaryDir documents;
    LogStatuses log;
};

TEST_P(SimulatedFamilyTest, DetectedAndItsResetsObeyed) {
#ifndef QUENVAR_SIM_BINARY
    GTEST_SKIP() << "no simulator built";
#endif
    const FamilyCase& k = GetParam();
    SimulatorChild sim({"--speed", "20", "--seed", "21", "--family",
                        std::string(FamilyWord(k.family))});
    ASSERT_FALSE(sim.SlavePath().empty());
    SetDocumentsFolder(documents.path());
    Make(sim.SlavePath());
    Open();
    log.Start(*dlg, documents.path());
    SetDocumentsFolder(QString());
    ASSERT_TRUE(WaitForStatus('A'));

    // Ask it; a SiRF receiver has no query and tells its family when it
    // restarts: a hot reset (SiRF, the guess while nothing is detected).
    Child<QPushButton>("identifyButton")->click();
    if (k.family == ReceiverFamily::Sirf) {
        // The restart's texts may come before the first sentence after it:
        // the fix is seen lost and regained after the reset.
        ASSERT_TRUE(SendAndSeeTheFixGoAndReturn(0)) << log.After(0);
    }
    ASSERT_TRUE(WaitUntil([&] { return dlg->DetectedFamily() == k.family; }, 10000));
    EXPECT_EQ(dlg->EffectiveFamily(), k.family);
    auto* detected = Child<QLabel>("detectedLabel");
    EXPECT_TRUE(detected->text().contains(QString::fromLatin1(FamilyName(k.family).data())))
        << detected->text().toStdString();
    if (k.family != ReceiverFamily::Sirf) {
        ASSERT_TRUE(WaitUntil(
            [&] { return !Child<QPlainTextEdit>("versionsEdit")->toPlainText().isEmpty(); }))
            << RawText().toStdString();
    }
    ASSERT_TRUE(WaitForStatus('A'));

    // Another family's cold reset: the fix stays for the next ten seconds.
    page->SetFamilyChoice(k.other);
    const std::size_t other = log.Here();
    Send(2);
    ASSERT_TRUE(WaitUntil([&] { return log.After(other).size() >= 10; }, 20000));
    EXPECT_EQ(log.After(other).substr(0, 10), std::string(10, 'A'));

    // Its own cold reset, chosen by Auto: lost, the TTFF restarts, regained.
    page->SetFamilyChoice(std::nullopt);
    Send(2);
    ASSERT_TRUE(WaitForStatus('V'));
    ASSERT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 0"; }));
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsFixed(); }, 20000));
    // 38 to 42 receiver seconds to the fix, less the 500 ms (ten seconds at
    // this speed) before the count restarts.
    EXPECT_GE(dlg->TtffCount(), 20);
    EXPECT_LE(dlg->TtffCount(), 34);

    // Every reset of its own is obeyed: the fix goes and comes back.
    for (int index : {0, 1, 3}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(SendAndSeeTheFixGoAndReturn(index));
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Families, SimulatedFamilyTest,
    ::testing::Values(FamilyCase{"MediaTek", ReceiverFamily::MediaTek, ReceiverFamily::Sirf},
                      FamilyCase{"Ublox", ReceiverFamily::Ublox, ReceiverFamily::MediaTek},
                      FamilyCase{"Sirf", ReceiverFamily::Sirf, ReceiverFamily::Ublox}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.name; });

TEST_F(ReceiverTabTest, AutoSpeedFindsTheReceiversSpeedAndStays) {
#ifndef QUENVAR_SIM_BINARY
    GTEST_SKIP() << "no simulator built";
#endif
    SimulatorChild sim({"--speed", "10", "--seed", "22", "--family", "mtk", "--baud", "115200"});
    ASSERT_FALSE(sim.SlavePath().empty());
    Make(sim.SlavePath());
    ASSERT_TRUE(page->SetSpeedChoice(0));
    Open();
    EXPECT_TRUE(dlg->IsSearchingSpeed());
    EXPECT_EQ(dlg->BaudInUse(), 9600);
    // 9600 and 38400 give noise; 115200 is third.
    ASSERT_TRUE(WaitUntil([&] { return !dlg->IsSearchingSpeed(); }, 20000));
    EXPECT_EQ(dlg->BaudInUse(), 115200);
    EXPECT_TRUE(Child<QLabel>("speedLabel")->text().contains("115200"));
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsFixed(); }, 20000));
    // It stays there.
    std::string statuses;
    ASSERT_TRUE(WaitRmcs(5, statuses));
    EXPECT_EQ(dlg->BaudInUse(), 115200);
    Child<QPushButton>("identifyButton")->click();
    ASSERT_TRUE(WaitUntil([&] {
        return Child<QPlainTextEdit>("versionsEdit")->toPlainText().contains("115200 baud");
    }));
}

}  // namespace

namespace {

// Not a check: makes docs/screenshots/receiver-800x480.png and
// receiver-480x272.png when QUENVAR_SCREENSHOT_DIR names a folder (skipped
// otherwise): a u-blox receiver set to UBX on the tab.
TEST_F(ReceiverTabTest, Screenshot) {
    const QString folder = qEnvironmentVariable("QUENVAR_SCREENSHOT_DIR");
#ifndef QUENVAR_SIM_BINARY
    GTEST_SKIP() << "no simulator built";
#endif
    if (folder.isEmpty()) {
        GTEST_SKIP() << "QUENVAR_SCREENSHOT_DIR not set";
    }
    SimulatorChild sim({"--speed", "1", "--seed", "23", "--family", "ublox", "--baud", "38400"});
    ASSERT_FALSE(sim.SlavePath().empty());
    Make(sim.SlavePath());
    dlg->showNormal();
    dlg->resize(800, 480);
    ASSERT_TRUE(WaitUntil([&] { return dlg->size() == QSize(800, 480); }));
    ASSERT_TRUE(page->SetSpeedChoice(0));
    Open();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->IsSearchingSpeed(); }, 20000));
    Child<QPushButton>("identifyButton")->click();
    ASSERT_TRUE(WaitUntil([&] { return dlg->DetectedFamily() == ReceiverFamily::Ublox; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return dlg->IsFixed(); }, 20000));
    auto* command = Child<QComboBox>("commandCombo");
    command->setEditText("B5 62 0A 04 00 00 0E 34");
    Child<QPushButton>("commandButton")->click();
    Pump(1500);
    ASSERT_TRUE(page->IsOutputChoiceShown());
    page->SetOutputChoice(1);
    dlg->OnOutputChosen();
    ASSERT_TRUE(WaitUntil([&] { return page->OutputOutcome() == "Output set: UBX (acknowledged)"; },
                          10000))
        << page->OutputOutcome().toStdString();
    Pump(3000);  // the rate of frames alone in the status line
    for (int i = 0; i < c->pageTab->count(); ++i) {
        if (c->pageTab->tabText(i) == "Receiver") {
            c->pageTab->setCurrentIndex(i);
        }
    }
    for (const QSize size : {QSize(800, 480), QSize(480, 272)}) {
        dlg->resize(size);
        ASSERT_TRUE(WaitUntil([&] { return dlg->size() == size; }));
        Pump(300);
        const QImage image = dlg->grab().toImage();
        EXPECT_EQ(image.size(), size);
        EXPECT_TRUE(image.save(QDir(folder).filePath(
            QStringLiteral("receiver-%1x%2.png").arg(size.width()).arg(size.height()))));
    }
}

}  // namespace
