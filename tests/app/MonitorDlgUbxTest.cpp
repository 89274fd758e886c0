// The main dialog on the simulator of a u-blox receiver that sends UBX frames
// alone (NAV-STATUS, NAV-DOP, NAV-PVT, NAV-SAT, NAV-SIG; no NMEA at all) over
// a pseudo-terminal: its satellites on every page, its fix on the Satellite
// page, the title counting its epochs to the fix after a cold reset, and
// that run in the TTFF table with the receiver's own TTFF beside the measured;
// a campaign from the TTFF tab with both TTFFs in every row.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <vector>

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

// NMEA beside UBX, as a receiver set to "NMEA and UBX" sends them: the fix's
// RMC comes before the NAV-STATUS holding the receiver's own TTFF, which the
// run's row still gets, after a hot reset as after a cold one.
TEST(MonitorDlgUbx, WithNmeaBesideUbxAHotResetsRowHasTheReceiversOwnTtff) {
    CSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                {"--seed", "7", "--family", "ublox", "--protocol", "both",
                                 "--speed", "4"}))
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
    ASSERT_TRUE(WaitUntil([&] { return dlg.IsFixed(); }, 20000));

    c.resetCombo->setCurrentIndex(c.resetCombo->findText(QStringLiteral("Hot")));
    c.sendButton->click();
    QTableWidget* runs = dlg.TtffPage().Table();
    ASSERT_TRUE(WaitUntil([&] { return runs->rowCount() == 1 && runs->item(0, 10); }, 20000));
    // The simulator's hot TTFF: 2 to 4 receiver seconds.
    const QString own = runs->item(0, 10)->text();
    EXPECT_GE(own.toDouble(), 1.0) << own.toStdString();
    EXPECT_LE(own.toDouble(), 5.0) << own.toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    c.openButton->click();
}

// A campaign of cold resets from the TTFF tab, at twenty times the pace and
// half the simulator's TTFFs (19 to 21 receiver seconds): every row holds the
// measured TTFF, in wall and receiver seconds, and the receiver's own from
// NAV-STATUS, and the summary their median difference.
TEST(MonitorDlgUbx, ATtffTabCampaignShowsBothTtffsInEveryRow) {
    constexpr double kSpeed = 20.0;
    constexpr int kRuns = 2;
    CSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                {"--seed", "7", "--family", "ublox", "--protocol", "ubx",
                                 "--speed", "20", "--ttff-scale", "0.5"}))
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
    // The campaign sends u-blox's reset once the receiver is known.
    ASSERT_TRUE(WaitUntil([&] { return dlg.DetectedFamily() == ReceiverFamily::Ublox; }, 10000));

    c.pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg.TtffPage();
    page.ResetCombo()->setCurrentIndex(static_cast<int>(ResetKind::Cold));
    page.RunsBox()->setValue(kRuns);
    page.TimeoutBox()->setValue(5.0);
    page.PauseBox()->setValue(0.1);
    page.StartButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 60000))
        << page.ProgressText().toStdString();
    EXPECT_EQ(page.ProgressText(), "Campaign complete");

    QTableWidget* runs = page.Table();
    ASSERT_EQ(runs->rowCount(), kRuns);
    auto column = [&](const char* header) {
        for (int col = 0; col < runs->columnCount(); ++col) {
            if (runs->horizontalHeaderItem(col)->text() == QLatin1String(header)) {
                return col;
            }
        }
        ADD_FAILURE() << "no column " << header;
        return 0;
    };
    const int ttffColumn = column("TTFF s");
    const int receiverColumn = column("Receiver s");
    const int ownColumn = column("Receiver's TTFF s");
    const int resultColumn = column("Result");
    std::vector<double> differences;
    for (int r = 0; r < kRuns; ++r) {
        ASSERT_TRUE(runs->item(r, ttffColumn) && runs->item(r, receiverColumn) &&
                    runs->item(r, ownColumn) && runs->item(r, resultColumn))
            << "run " << r + 1;
        EXPECT_EQ(runs->item(r, resultColumn)->text(), "fixed") << "run " << r + 1;
        bool ok = false;
        const double ttff = runs->item(r, ttffColumn)->text().toDouble(&ok);
        ASSERT_TRUE(ok) << "run " << r + 1 << ": " << runs->item(r, ttffColumn)->text().toStdString();
        const double receiver = runs->item(r, receiverColumn)->text().toDouble(&ok);
        ASSERT_TRUE(ok) << "run " << r + 1;
        const double own = runs->item(r, ownColumn)->text().toDouble(&ok);
        ASSERT_TRUE(ok) << "run " << r + 1 << ": "
                        << runs->item(r, ownColumn)->text().toStdString();
        // The reset takes effect at the next receiver second; the window may
        // see the fix late by its event loop on a busy machine, and take in
        // after the reset sentences that were sent before it (a few receiver
        // seconds at this speed). The upper bounds show that each run was
        // timed from its own reset: from the run before's, it would be longer
        // by that run's TTFF and the pause, 18 receiver seconds and 0.9 s
        // more at least.
        EXPECT_GE(receiver, 18.0) << "run " << r + 1;
        EXPECT_LE(receiver, 26.0) << "run " << r + 1;
        EXPECT_GE(ttff, 18.0 / kSpeed) << "run " << r + 1;
        EXPECT_LE(ttff, 23.0 / kSpeed + 0.75) << "run " << r + 1;
        // The receiver counts from the second the reset took effect in.
        EXPECT_GE(own, 18.0) << "run " << r + 1;
        EXPECT_LE(own, 22.0) << "run " << r + 1;
        differences.push_back(ttff - own);
    }
    std::sort(differences.begin(), differences.end());
    const double median = (differences[0] + differences[1]) / 2.0;
    // The table's figures are rounded, the summary's from the runs.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Measured minus receiver's TTFF: median (-?[0-9.]+) s"))
            .match(page.SummaryText());
    ASSERT_TRUE(m.hasMatch()) << page.SummaryText().toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), median, 0.02) << page.SummaryText().toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    c.openButton->click();
}

}  // namespace

#endif
