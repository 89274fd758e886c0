// The main dialog on the simulator of a u-blox receiver that sends UBX frames
// alone (NAV-STATUS, NAV-DOP, NAV-PVT, NAV-SAT, NAV-SIG; no NMEA at all) over
// a pseudo-terminal: its satellites on every page, its fix on the Satellite
// page, the title counting its epochs to the fix after a cold reset, and
// that run in the TTFF table with the receiver's own TTFF beside the measured.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "controls/CSkyView.h"
#include "pages/CStatusLine.h"
#include "pages/CTtffPage.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"

#ifdef QUENVAR_SIM_BINARY

namespace {

TEST(MonitorDlgUbx, AUbxOnlyReceiverOnEveryPageAndItsOwnTtff) {
    CSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                {"--seed", "5", "--family", "ublox", "--protocol", "ubx", "--gnss",
                                 "gps,galileo", "--bands", "L1,L5", "--speed", "10"}))
        << simulator.Error();
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit(9, simulator.SlavePath()));
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    DialogControls c(dlg);
    c.portCombo->setCurrentIndex(c.portCombo->findText(QStringLiteral("COM9")));
    c.openButton->click();
    ASSERT_EQ(c.openButton->text(), "CLOSE");

    auto* signal = dlg.findChild<CSignalPage*>();
    auto* sky = dlg.findChild<CSkyView*>();
    auto* tablePage = dlg.findChild<CSatelliteTablePage*>();
    ASSERT_TRUE(signal && sky && tablePage);
    ASSERT_TRUE(
        WaitUntil([&] { return dlg.IsFixed() && tablePage->Table()->rowCount() >= 12; }, 20000))
        << tablePage->Table()->rowCount();
    EXPECT_TRUE(signal->ShowsSky());
    EXPECT_TRUE(sky->ShowsSky());
    // Every signal: a satellite on L1 and L5 lists both in the table.
    bool twoBands = false;
    for (int r = 0; r < tablePage->Table()->rowCount(); ++r) {
        for (int col = 0; col < tablePage->Table()->columnCount(); ++col) {
            const QTableWidgetItem* item = tablePage->Table()->item(r, col);
            twoBands = twoBands || (item && item->text().contains(QStringLiteral("(L5)")));
        }
    }
    EXPECT_TRUE(twoBands);
    EXPECT_TRUE(WaitUntil([&] { return dlg.StatusLine().RateText().contains(" frames/s"); }, 5000))
        << dlg.StatusLine().RateText().toStdString();
    // Until the first good frame turns XON/XOFF off, a frame holding DC1 or
    // DC3 may have lost them; none is lost from then on.
    const QString failures = dlg.StatusLine().ChecksumText();

    c.resetCombo->setCurrentIndex(c.resetCombo->findText(QStringLiteral("Cold")));
    c.sendButton->click();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.IsFixed(); }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return dlg.IsFixed(); }, 20000)) << dlg.TtffCount();
    // One count per epoch: 38 to 42 receiver seconds, less the 500 ms (5 s at
    // ten times the pace) before the count starts again.
    EXPECT_GE(dlg.TtffCount(), 30);
    EXPECT_LE(dlg.TtffCount(), 42);
    // The run in the TTFF table: the receiver-time TTFF and the receiver's own.
    QTableWidget* runs = dlg.TtffPage().Table();
    ASSERT_TRUE(WaitUntil([&] { return runs->rowCount() == 1 && runs->item(0, 10); }, 5000));
    const double receiverTime = runs->item(0, 4)->text().toDouble();
    const double own = runs->item(0, 10)->text().toDouble();
    EXPECT_GE(receiverTime, 35.0);
    EXPECT_LE(receiverTime, 44.0);
    EXPECT_GE(own, 37.0) << runs->item(0, 10)->text().toStdString();
    EXPECT_LE(own, 44.0);
    EXPECT_EQ(dlg.StatusLine().ChecksumText(), failures) << "frames damaged after the first";
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    c.openButton->click();
}

}  // namespace

#endif
