// The main dialog against the scripted serial layer: start-up state, the port
// list, every message of the failure table, the reset commands, the TTFF
// timer, page switching and layout, closing while open.

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "pages/CStatusLine.h"
#include "pages/CRawDataPage.h"
#include "pages/CSatellitePage.h"
#include "pages/CSignalPage.h"
#include "support/CScriptedSerialLayer.h"
#include "serial/CGpsPort.h"

namespace {

using Step = CScriptedSerialLayer::Step;

// Four satellites in view, with PRN 05 listed first; FirstPrnBox reads "05" once this sentence has
// reached the Signal page.
const QString kGsv = QString::fromStdString(
    Sentence("GPGSV,1,1,04,05,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45"));
// The status field A marks the position as valid. Handling this sentence puts a date on the
// Satellite page, makes IsFixed true and, on a count just reset by OPEN, moves the TTFF from 0 to
// 1.
const QString kRmcFix = QString::fromStdString(
    Sentence("GPRMC,161229.487,A,3723.2475,N,12158.3416,W,0.13,309.62,120598,,"));

// Turns the written bytes into a string, so that they compare with the command literals and a
// mismatch prints as text.
std::string Bytes(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

class MonitorDlgTest : public ::testing::Test {
protected:
    // The devices must be in the layer before Create, because the dialog probes the ports while it
    // initialises; one added afterwards would not be in the list. The final wait processes events
    // until the window is visible. An ASSERT that fails in here ends only this helper, not the
    // test that called it.
    void Make(const std::vector<const char16_t*>& devices) {
        for (const char16_t* d : devices) {
            layer.AddDevice(d);
        }
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        ASSERT_TRUE(WaitUntil([&] { return dlg->isVisible(); }));
    }

    // One button does both jobs: pressed while the port is closed it opens, pressed while it is
    // open it closes. The caller has to know which state the dialog is in.
    void PressOpen() { c->openButton->click(); }

    // Opens a port that is expected to open. It also demands that no message was shown earlier in
    // the test, so a test that has already provoked one must clear the catcher before calling it.
    void OpenOk() {
        PressOpen();
        ASSERT_EQ(c->openButton->text(), "CLOSE");
        ASSERT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    }

    // The dialog's pages, found among its children.
    CSignalPage* SignalPage() { return dlg->findChild<CSignalPage*>(); }
    CSatellitePage* SatellitePage() { return dlg->findChild<CSatellitePage*>(); }
    CRawDataPage* RawDataPage() { return dlg->findChild<CRawDataPage*>(); }
    QString FirstPrnBox() {
        auto* box =
            qobject_cast<QLineEdit*>(CDialogBuilder::Find(SignalPage(), IDC_PRN_EDIT_FIRST));
        // A missing control gives "<missing>" rather than an empty text, so a check for an emptied
        // box cannot pass just because the box was not found.
        return box ? box->text() : QStringLiteral("<missing>");
    }
    QString UtcDate() {
        auto* label = qobject_cast<QLabel*>(CDialogBuilder::Find(SatellitePage(), IDC_UTC_DATE));
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // Puts satellites on the Signal page and a date on the Satellite page.
    void FillPages() {
        dlg->HandleSentence(kGsv.toStdU16String());
        // This second sentence also counts as a fix and raises the TTFF by one, which the tests
        // include in the titles they expect: after OPEN and FillPages the title ends in 1.
        dlg->HandleSentence(kRmcFix.toStdU16String());
        ASSERT_EQ(FirstPrnBox(), "05");
        ASSERT_FALSE(UtcDate().isEmpty());
    }
    // The order must match the tab indexes and PageShowFlags, since the layout tests use one index
    // for all three.
    std::vector<QWidget*> Pages() { return {RawDataPage(), SignalPage(), SatellitePage()}; }

    // Members are destroyed in reverse order, so the dialog goes before the layer it holds a
    // pointer to, and the message catcher is still there while the dialog shuts down. Keep the
    // layer and the catcher declared above the dialog.
    CScriptedSerialLayer layer;
    MessageCatcher messages;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
};

TEST_F(MonitorDlgTest, StartsClosedWithHotSelectedAndRawDataShown) {
    Make({u"COM1:"});
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 0");
    EXPECT_EQ(c->openButton->text(), "OPEN");
    EXPECT_TRUE(c->openButton->isEnabled());
    EXPECT_FALSE(c->sendButton->isEnabled());
    EXPECT_TRUE(c->portCombo->isEnabled());
    // A default or auto-default button in a Qt dialog is pressed by the Enter key, which here
    // would open the port or send a reset unasked.
    EXPECT_FALSE(c->openButton->isDefault() || c->openButton->autoDefault());
    EXPECT_FALSE(c->sendButton->isDefault() || c->sendButton->autoDefault());
    EXPECT_FALSE(dlg->windowIcon().isNull());
    // The lists are one line high, above the tab control, not the height of
    // their open drop-down.
    EXPECT_LT(c->portCombo->geometry().bottom(), 30);
    EXPECT_LT(c->resetCombo->geometry().bottom(), 30);

    ASSERT_EQ(c->resetCombo->count(), 4);
    EXPECT_EQ(c->resetCombo->itemText(0), "Hot");
    EXPECT_EQ(c->resetCombo->itemText(1), "Warm");
    EXPECT_EQ(c->resetCombo->itemText(2), "Cold");
    EXPECT_EQ(c->resetCombo->itemText(3), "Factory");
    EXPECT_EQ(c->resetCombo->currentText(), "Hot");

    // The three specified pages first; the pages added later come after them.
    ASSERT_GE(c->pageTab->count(), 3);
    EXPECT_EQ(c->pageTab->tabText(0), "RawData");
    EXPECT_EQ(c->pageTab->tabText(1), "Signal");
    EXPECT_EQ(c->pageTab->tabText(2), "Satellite");
    EXPECT_EQ(c->pageTab->tabText(CMonitorDlg::kTableTab), "Table");
    EXPECT_EQ(c->pageTab->currentIndex(), 0);

    // The placement at the end of initialisation shows "RawData" at once.
    EXPECT_TRUE(RawDataPage()->isVisible());
    EXPECT_FALSE(SignalPage()->isVisible());
    EXPECT_FALSE(SatellitePage()->isVisible());
    EXPECT_EQ(dlg->PageShowFlags()[0], CMonitorDlg::SWP_SHOWWINDOW);
    EXPECT_EQ(dlg->PageShowFlags()[1], CMonitorDlg::SWP_HIDEWINDOW);
    EXPECT_EQ(dlg->PageShowFlags()[2], CMonitorDlg::SWP_HIDEWINDOW);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

// Builds the dialog by hand instead of through Make, because Make waits for visibility and so
// processes events, and those could place the pages late and hide a missing placement in Create.
TEST_F(MonitorDlgTest, RawDataShowsBeforeAnySizeOrTabChange) {
    dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
    dlg->Create();  // no event processed since
    EXPECT_TRUE(RawDataPage()->isVisible());
    EXPECT_FALSE(SignalPage()->isVisible());
    // The page starts 3 from the left and 55 from the top. The width loses 3 on both sides, and
    // the height loses the status line and 58, which is the 55 above plus 3 below.
    EXPECT_EQ(RawDataPage()->geometry(), QRect(3, 55, dlg->width() - 6, dlg->height() - CStatusLine::kHeight - 58));
}

// Text order compares character by character, so COM10 comes before COM2 because "1" sorts before
// "2". COM3 exists but is held by another user, so its probe fails and it is left out.
TEST_F(MonitorDlgTest, PortListIsInTextOrderWithoutHeldPorts) {
    layer.AddDevice(u"COM3:");
    layer.SetBusy(u"COM3:", true);
    Make({u"COM2:", u"COM10:", u"COM1:", u"COM99:"});
    EXPECT_EQ(c->PortItems(), QStringList({"COM1", "COM10", "COM2", "COM99"}));
    EXPECT_EQ(c->portCombo->currentText(), "COM1");
    // Exactly COM1 to COM99 were probed, nothing else, and nothing stays open.
    EXPECT_EQ(layer.Calls(Step::Probe), 99);
    EXPECT_EQ(layer.OpenPorts(), 0);
}

TEST_F(MonitorDlgTest, NoPortFoundLeavesAnEmptyListWithoutSelection) {
    Make({});
    EXPECT_EQ(c->portCombo->count(), 0);
    // An index of -1 means no selection, the state in which pressing OPEN must answer "no port
    // selected" in the failure table.
    EXPECT_EQ(c->portCombo->currentIndex(), -1);
}

TEST_F(MonitorDlgTest, OpenEnablesSendResetsTtffAndEmptiesPages) {
    Make({u"COM1:", u"COM7:"});
    c->portCombo->setCurrentIndex(c->portCombo->findText("COM7"));
    // The pages and the count are filled before OPEN, so the empty boxes and the zero checked
    // afterwards can only come from OPEN itself.
    FillPages();
    dlg->AdvanceTtff();
    OpenOk();
    // The list shows "COM7", while the layer is asked for the device name with its colon, "COM7:".
    EXPECT_EQ(layer.LastOpened(), u"COM7:");
    EXPECT_EQ(layer.DeviceSettings().BaudRate, 9600);
    EXPECT_TRUE(c->sendButton->isEnabled());
    EXPECT_FALSE(c->portCombo->isEnabled());
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 0");
    EXPECT_EQ(FirstPrnBox(), "");
    EXPECT_EQ(UtcDate(), "");
}

TEST_F(MonitorDlgTest, CloseRestoresControlsAndKeepsTitleAndPages) {
    Make({u"COM1:"});
    OpenOk();
    FillPages();
    const QString title = dlg->windowTitle();
    // OPEN set the count to 0 and the fix in FillPages raised it to 1. A value other than 0 is
    // needed here to show that CLOSE leaves the title alone.
    ASSERT_EQ(title, "Quenvar   TTFF : 1");
    PressOpen();
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(c->openButton->text(), "OPEN");
    EXPECT_FALSE(c->sendButton->isEnabled());
    EXPECT_TRUE(c->portCombo->isEnabled());
    EXPECT_EQ(layer.OpenPorts(), 0);
    // CLOSE also empties the receive ring, so no bytes of the old connection are left for the next
    // one.
    EXPECT_EQ(dlg->Port()->m_ring.GetCount(), 0);
    EXPECT_EQ(dlg->windowTitle(), title);
    EXPECT_EQ(FirstPrnBox(), "05");
    EXPECT_FALSE(UtcDate().isEmpty());
}

// Every message of the failure table: shown once, with its exact text, and
// the controls and the TTFF stay as they were.
struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits only.
    const char* name;
    std::vector<const char16_t*> devices;
    // Does two jobs: it prepares the layer before OPEN, and its mere presence decides that the
    // port is opened first. A case that needs an open port but no preparation passes Nothing, not
    // nullptr.
    std::function<void(CScriptedSerialLayer&)> beforeOpen;  // nullptr: do not open first
    // Runs after the optional OPEN and just before the press under test, so a failure armed here
    // hits that press and not the opening before it.
    std::function<void(CScriptedSerialLayer&, DialogControls&)> beforePress;
    // True calls the SEND handler; false presses the OPEN/CLOSE button, which closes if beforeOpen
    // was given and opens otherwise.
    bool pressSend;
    const char* message;
};

// Test names show the case's name, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureTableTest : public MonitorDlgTest,
                         public ::testing::WithParamInterface<FailureCase> {};

// Brings the dialog into the state of the case, records controls, count and bytes written, does
// the one press and compares. The whole list of messages is compared, so a second message fails
// the test as surely as a wrong text.
TEST_P(FailureTableTest, ShowsTheMessageAndChangesNothing) {
    const FailureCase& fc = GetParam();
    Make(fc.devices);

    if (fc.beforeOpen) {
        fc.beforeOpen(layer);
        OpenOk();
    }
    if (fc.beforePress) {
        fc.beforePress(layer, *c);
    }
    // Two steps bring the count to 2, after any OPEN has reset it. A refused action that wrongly
    // restarted the TTFF would show 0 instead.
    dlg->AdvanceTtff();
    dlg->AdvanceTtff();
    const QString caption = c->openButton->text();
    const bool sendEnabled = c->sendButton->isEnabled();
    const bool portEnabled = c->portCombo->isEnabled();
    const auto written = layer.Written().size();

    if (fc.pressSend) {
        dlg->OnSendReset();  // the button may be disabled; the handler must still hold
    } else {
        PressOpen();
    }
    ASSERT_EQ(messages.Texts(), QStringList({fc.message}));
    EXPECT_EQ(c->openButton->text(), caption);
    EXPECT_EQ(c->sendButton->isEnabled(), sendEnabled);
    EXPECT_EQ(c->portCombo->isEnabled(), portEnabled);
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 2");
    EXPECT_EQ(layer.Written().size(), written);
    if (fc.pressSend) {
        // A refused SEND starts no TTFF restart either.
        Pump(600);
        EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 2");
    }
}

// Does nothing, but is not null, which is what makes the test open the port first.
auto Nothing = [](CScriptedSerialLayer&) {};

// The cases with a null beforeOpen and pressSend false fail while opening, and those with Nothing
// and pressSend false fail while closing. In EventCreationFails the 2 lets the first event be
// created and refuses the second, so OPEN fails halfway through.
INSTANTIATE_TEST_SUITE_P(
    Messages, FailureTableTest,
    ::testing::Values(
        FailureCase{"NoPortSelected", {}, nullptr, nullptr, false, "Error : no port selected!!"},
        FailureCase{"OpenRefusedByDevice",
                    {u"COM1:"},
                    nullptr,
                    [](CScriptedSerialLayer& l, DialogControls&) { l.Fail(Step::Open); },
                    false,
                    "Error : port open failed!!"},
        FailureCase{"PortTakenSinceTheProbe",
                    {u"COM1:"},
                    nullptr,
                    [](CScriptedSerialLayer& l, DialogControls&) { l.SetBusy(u"COM1:", true); },
                    false,
                    "Error : port open failed!!"},
        FailureCase{"EventCreationFails",
                    {u"COM1:"},
                    nullptr,
                    [](CScriptedSerialLayer& l, DialogControls&) { l.Fail(Step::CreateEvent, 2); },
                    false,
                    "Error : port open failed!!"},
        FailureCase{"SettingsRefused",
                    {u"COM1:"},
                    nullptr,
                    [](CScriptedSerialLayer& l, DialogControls&) { l.Fail(Step::SetSettings); },
                    false,
                    "Error : port open failed!!"},
        FailureCase{"ReaderThreadCannotStart",
                    {u"COM1:"},
                    nullptr,
                    [](CScriptedSerialLayer& l, DialogControls&) { l.Fail(Step::StartThread); },
                    false,
                    "Error : port open failed!!"},
        FailureCase{"CloseFailsAtPurge",
                    {u"COM1:"},
                    Nothing,
                    [](CScriptedSerialLayer& l, DialogControls&) { l.Fail(Step::Purge); },
                    false,
                    "Error : port Close failed!!"},
        FailureCase{"CloseFailsAtReleasingThePort",
                    {u"COM1:"},
                    Nothing,
                    [](CScriptedSerialLayer& l, DialogControls&) { l.Fail(Step::Close); },
                    false,
                    "Error : port Close failed!!"},
        FailureCase{
            "NoResetSelected",
            {u"COM1:"},
            Nothing,
            [](CScriptedSerialLayer&, DialogControls& c) { c.resetCombo->setCurrentIndex(-1); },
            true,
            "Select any reset command!!"},
        FailureCase{"SendWhileClosed", {u"COM1:"}, nullptr, nullptr, true, "Port open first!!"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A close that fails leaves the dialog showing an open port although the port no longer counts as
// running. Each further press must then be refused with its own message, without touching the
// device.
TEST_F(MonitorDlgTest, AfterAFailedCloseCloseAndSendRefuseAtOnce) {
    Make({u"COM1:"});
    OpenOk();
    layer.Fail(Step::Purge);
    PressOpen();
    ASSERT_EQ(messages.Texts(), QStringList({"Error : port Close failed!!"}));
    EXPECT_EQ(c->openButton->text(), "CLOSE");
    EXPECT_TRUE(c->sendButton->isEnabled());
    EXPECT_FALSE(c->portCombo->isEnabled());

    // The running flag is now false: the port is not asked to close again.
    const int purges = layer.Calls(Step::Purge);
    PressOpen();
    c->sendButton->click();
    EXPECT_EQ(messages.Texts(), QStringList({"Error : port Close failed!!",
                                             "Error : port Close failed!!", "Port open first!!"}));
    EXPECT_EQ(layer.Calls(Step::Purge), purges);
    EXPECT_TRUE(layer.Written().empty());

    // Leaving the program still releases the port.
    dlg->reject();
    EXPECT_EQ(layer.OpenPorts(), 0);
}

TEST_F(MonitorDlgTest, ReaderStartErrorIsShownAndThePortStaysOpen) {
    Make({u"COM4:"});
    layer.Fail(Step::SetEventMask, 2);  // Open sets it first, then the reader
    OpenOk();
    // The reader fails only after OPEN has succeeded, so its message arrives later and has to be
    // waited for. The button therefore stays at CLOSE, and the CLOSE that follows works normally
    // and adds no message.
    ASSERT_TRUE(WaitUntil([&] { return !messages.Texts().isEmpty(); }));
    EXPECT_EQ(messages.Texts(), QStringList({"Error while creating ThreadWatchComm, COM4:"}));
    EXPECT_EQ(c->openButton->text(), "CLOSE");
    PressOpen();
    EXPECT_EQ(c->openButton->text(), "OPEN");
    EXPECT_EQ(messages.Texts().size(), 1);
}

TEST_F(MonitorDlgTest, SendWritesTheSelectedResetCommand) {
    Make({u"COM1:"});
    OpenOk();
    // In the order of the list: Hot, Warm, Cold, Factory. Only the last field and the checksum
    // differ. The checksum is the XOR of the characters between $ and *, so going from 1 to 2
    // changes it by 3, from 1F to 1C.
    const char* const commands[] = {
        "$PSRF104,0,0,0,96000,0,0,12,1*1F\r\n",
        "$PSRF104,0,0,0,96000,0,0,12,2*1C\r\n",
        "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n",
        "$PSRF104,0,0,0,96000,0,0,12,8*16\r\n",
    };
    // The layer keeps everything written so far, so the expected text grows with each command.
    // Comparing the whole also catches stray bytes sent between commands.
    std::string expected;
    for (int i = 0; i < 4; ++i) {
        c->resetCombo->setCurrentIndex(i);
        c->sendButton->click();
        expected += commands[i];
        EXPECT_EQ(Bytes(layer.Written()), expected) << c->resetCombo->currentText().toStdString();
    }
    EXPECT_EQ(expected.size(), 4u * 34u);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

// A command that did not reach the port whole is reported and restarts
// nothing; the next one that does goes out and starts the timer.
TEST_F(MonitorDlgTest, ResetCommandNotWrittenWholeIsReportedAndStartsNoTimer) {
    struct Case {
        const char* legend;
        int writeLimit;   // bytes a write transfers, -1 for all
        bool writeFails;  // the layer reports a failed write
    };
    // A full command is 34 bytes, so a limit of 33 loses just the line feed. That must count as
    // not sent, the same as a write of 0 bytes or a failed one.
    const Case cases[] = {
        {"the write fails", -1, true},
        {"nothing is written", 0, false},
        {"all but the line feed", 33, false},
    };
    Make({u"COM1:"});
    OpenOk();
    for (const Case& fc : cases) {
        SCOPED_TRACE(fc.legend);
        messages.Clear();
        layer.SetWriteLimit(fc.writeLimit);
        if (fc.writeFails) {
            layer.Fail(Step::Write);
        }
        // Makes the count non-zero in each round, so that a restart that should not happen would
        // be visible in the title.
        dlg->AdvanceTtff();
        const QString title = dlg->windowTitle();
        ASSERT_NE(title, "Quenvar   TTFF : 0");
        c->sendButton->click();
        EXPECT_EQ(messages.Texts().join('|').toStdString(), "Error : reset command not sent!!");
        EXPECT_FALSE(dlg->IsTtffTimerActive());
        EXPECT_EQ(dlg->windowTitle(), title);
        EXPECT_EQ(c->openButton->text(), "CLOSE");
    }
    messages.Clear();
    // Lifts the limit left by the last case. The same dialog, still open after three failures,
    // must now send normally and restart the count.
    layer.SetWriteLimit(-1);
    c->sendButton->click();
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_TRUE(dlg->IsTtffTimerActive());
    EXPECT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 0"; }, 3000));
}

// Two SENDs 300 ms apart give one restart, 500 ms after the second; the
// restart also empties the Signal and Satellite pages.
TEST_F(MonitorDlgTest, TtffRestartsOnce500MsAfterTheLastSend) {
    Make({u"COM1:"});
    OpenOk();
    // A machine too busy to keep the 300 ms apart, or to look in time, cannot
    // judge the rule: then the sequence is tried again. The restart is never
    // allowed to come early, however slow the machine.
    bool judged = false;
    for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        // Refilled on each attempt because the restart of the attempt before emptied the pages and
        // set the count to 0. The fix gives 1 and the two steps below make 3.
        FillPages();
        dlg->AdvanceTtff();
        dlg->AdvanceTtff();
        ASSERT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 3");

        QElapsedTimer clock;
        clock.start();
        c->sendButton->click();
        Pump(300);
        c->sendButton->click();
        const qint64 second = clock.elapsed();

        // Past the first command's 500 ms: nothing has restarted yet.
        Pump(static_cast<int>(650 - clock.elapsed()));
        const qint64 looked = clock.elapsed();
        const QString titleThen = dlg->windowTitle();
        const QString prnThen = FirstPrnBox();

        ASSERT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 0"; }, 2000));
        const qint64 delay = clock.elapsed() - second;
        // Checked on slow attempts too, before they are discarded. The clock is read after the
        // click has returned, so the measured delay can fall slightly short of 500.
        EXPECT_GE(delay, 495);
        // Discards an attempt if the second SEND came too close to the end of the first 500 ms, if
        // the look came too close to the restart, or if the restart was seen late. With a second
        // SEND at 300, a look at 650 and a delay of 500, the attempt is judged.
        if (second >= 450 || looked >= second + 480 || delay > 800) {
            continue;
        }
        judged = true;
        EXPECT_EQ(titleThen, "Quenvar   TTFF : 3");
        EXPECT_EQ(prnThen, "05");
        EXPECT_EQ(FirstPrnBox(), "");
        EXPECT_EQ(UtcDate(), "");
        EXPECT_FALSE(dlg->IsFixed());

        // One restart only: the count goes on from here.
        dlg->AdvanceTtff();
        // Longer than another 500 ms, so a timer that kept repeating would set the count back to 0
        // and fail the check below.
        Pump(600);
        EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 1");
    }
    EXPECT_TRUE(judged) << "three attempts too slow to judge the 500 ms";
}

TEST_F(MonitorDlgTest, TimerOfAnotherIdChangesNothing) {
    Make({u"COM1:"});
    OpenOk();
    FillPages();
    ASSERT_TRUE(dlg->IsFixed());
    // The handler is called directly with foreign ids. Only timer 1 belongs to the TTFF restart,
    // so count, fix and pages must all survive.
    dlg->OnTimer(2);
    dlg->OnTimer(0);
    EXPECT_EQ(dlg->windowTitle(), "Quenvar   TTFF : 1");
    EXPECT_TRUE(dlg->IsFixed());
    EXPECT_EQ(FirstPrnBox(), "05");

    // A pending timer 1 is not stopped by them either.
    c->sendButton->click();
    dlg->OnTimer(2);
    EXPECT_TRUE(WaitUntil([&] { return dlg->windowTitle() == "Quenvar   TTFF : 0"; }, 1500));
    EXPECT_FALSE(dlg->IsFixed());
}

TEST_F(MonitorDlgTest, TabChangeShowsOnePageAndAllShareOneRectangle) {
    Make({u"COM1:"});
    // Starts from tab 0 and never selects the current tab again, because Qt signals a tab change
    // only when the index really changes. Page 2 is reached from both neighbours.
    for (int sel : {1, 2, 0, 2}) {
        c->pageTab->setCurrentIndex(sel);
        const QRect expected(3, 55, dlg->width() - 6, dlg->height() - CStatusLine::kHeight - 58);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "selected " << sel << ", page " << i);
            EXPECT_EQ(Pages()[i]->isVisible(), i == sel);
            EXPECT_EQ(dlg->PageShowFlags()[i],
                      i == sel ? CMonitorDlg::SWP_SHOWWINDOW : CMonitorDlg::SWP_HIDEWINDOW);
            // Hidden pages are checked as well: they must already have the right rectangle when
            // they are next shown.
            EXPECT_EQ(Pages()[i]->geometry(), expected);
        }
    }
}

TEST_F(MonitorDlgTest, ResizeKeepsTheSelectedPageAndMovesTheTabControl) {
    Make({u"COM1:"});
    c->pageTab->setCurrentIndex(2);
    // Leaves any maximised state, in which the sizes set below might not be taken.
    dlg->showNormal();
    for (const QSize size : {QSize(640, 480), QSize(300, 200), QSize(1000, 700)}) {
        dlg->resize(size);
        ASSERT_TRUE(WaitUntil([&] { return dlg->size() == size; })) << size.width();
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        // The tab control starts at 30, below the buttons and lists, and follows the dialog's
        // size: at 640 by 480 it is 640 wide and 460 high.
        EXPECT_EQ(c->pageTab->geometry(), QRect(0, 30, size.width(), size.height() - 20));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Pages()[i]->geometry(), QRect(3, 55, size.width() - 6, size.height() - CStatusLine::kHeight - 58));
            EXPECT_EQ(Pages()[i]->isVisible(), i == 2);
        }
    }
    // The controls above the tab control keep their template places.
    const QRect openAt = c->openButton->geometry();
    dlg->resize(700, 500);
    ASSERT_TRUE(WaitUntil([&] { return dlg->size() == QSize(700, 500); }));
    EXPECT_EQ(c->openButton->geometry(), openAt);
}

TEST_F(MonitorDlgTest, ClosingTheWindowWhileOpenReleasesThePort) {
    Make({u"COM1:"});
    OpenOk();
    ASSERT_EQ(layer.OpenPorts(), 1);
    dlg->close();  // the close box
    EXPECT_FALSE(dlg->isVisible());
    // Closing the window gives up the port object itself, not just the connection, so code that
    // runs after this must expect a null port.
    EXPECT_EQ(dlg->Port(), nullptr);
    EXPECT_EQ(layer.OpenPorts(), 0);
    // The events created for the port must be given back too, not only the port handle.
    EXPECT_EQ(layer.OpenEvents(), 0);
    // A notification still on its way finds no port and does nothing.
    dlg->OnGpsData();
    EXPECT_TRUE(messages.Texts().isEmpty());
}

}  // namespace
