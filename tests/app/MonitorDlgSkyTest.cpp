// The main dialog on the simulator of a receiver of today (four
// constellations, NMEA 4.11, two bands) over a pseudo-terminal: every
// satellite in view on the Signal page, the sky plot and the table, no
// message box, and the TTFF counted to the fix again after a cold reset.

#include <memory>

#include <gtest/gtest.h>

#include <QTableWidget>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "controls/CSkyView.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"

#ifdef QUENVAR_SIM_BINARY

namespace {

TEST(MonitorDlgSky, EveryConstellationOnEveryPageAndAColdReset) {
    CSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                {"--seed", "5", "--gnss", "gps,glonass,galileo,beidou", "--nmea",
                                 "4.11", "--bands", "L1,L5", "--speed", "10"}))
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
        WaitUntil([&] { return dlg.IsFixed() && tablePage->Table()->rowCount() >= 25; }, 20000))
        << tablePage->Table()->rowCount();
    EXPECT_TRUE(signal->ShowsSky());
    EXPECT_TRUE(sky->ShowsSky());

    c.resetCombo->setCurrentIndex(c.resetCombo->findText(QStringLiteral("Cold")));
    c.sendButton->click();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.IsFixed(); }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return dlg.IsFixed(); }, 20000)) << dlg.TtffCount();
    // 38 to 42 receiver seconds, less the 500 ms (5 s at ten times the pace)
    // before the count starts again.
    EXPECT_GE(dlg.TtffCount(), 30);
    EXPECT_LE(dlg.TtffCount(), 42);
    EXPECT_TRUE(WaitUntil([&] { return tablePage->Table()->rowCount() >= 25; }, 20000));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    c.openButton->click();
}

}  // namespace

#endif
