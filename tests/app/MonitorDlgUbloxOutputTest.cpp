// The Receiver tab's "Output" on the simulator of a u-blox receiver that
// starts sending NMEA and UBX: the row shown once it is known for u-blox,
// UBX chosen stops the sentences and is acknowledged, NMEA chosen brings
// them back and stops the navigation messages; CFG-MSG for a receiver of
// generation 7, CFG-VALSET for one of generation 9, each command with its
// marker line.

#include <gtest/gtest.h>

#include <functional>

#include <QLabel>
#include <QSet>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "pages/CRawDataPage.h"
#include "pages/CReceiverPage.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "receivers/CReceiverCommands.h"
#include "receivers/CUbloxOutputSeen.h"

#ifdef QUENVAR_SIM_BINARY

namespace {

// The lines RawData shows, each once, gathered while it runs (the view
// starts again every 10240 characters, a few receiver seconds of UBX).
class RawLines {
public:
    explicit RawLines(CMonitorDlg& dlg)
        : m_edit(qobject_cast<QPlainTextEdit*>(
              CDialogBuilder::Find(dlg.findChild<CRawDataPage*>(), IDC_RAW_EDIT))) {}
    void Sample() {
        for (const QString& line : m_edit->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!m_seen.contains(line)) {
                m_seen.insert(line);
                m_lines << line;
            }
        }
    }
    // Samples until done() or ms have passed; done()'s last answer.
    bool Until(const std::function<bool()>& done, int ms) {
        return WaitUntil([&] { Sample(); return done(); }, ms);
    }
    void For(int ms) {
        Until([] { return false; }, ms);
    }
    QStringList Take() {
        QStringList lines;
        lines.swap(m_lines);
        return lines;
    }

private:
    QPlainTextEdit* m_edit;
    QSet<QString> m_seen;
    QStringList m_lines;
};

int Starting(const QStringList& lines, const char* start) {
    int n = 0;
    for (const QString& line : lines) {
        n += line.startsWith(QLatin1String(start));
    }
    return n;
}

TEST(MonitorDlgUbloxOutput, SwitchesTheReceiverBetweenUbxAndNmeaAcknowledged) {
    for (const char* generation : {"7", "9"}) {
        SCOPED_TRACE(std::string("generation ") + generation);
        CSimulatorProcess simulator;
        ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                    {"--seed", "3", "--family", "ublox", "--protocol", "both",
                                     "--ublox-generation", generation, "--speed", "10"}))
            << simulator.Error();
        CPortTable table;
        ASSERT_TRUE(table.AddExplicit(9, simulator.SlavePath()));
        CPosixSerialLayer layer{table};
        MessageCatcher messages;
        CMonitorDlg dlg(nullptr, &layer);
        dlg.Create();
        dlg.show();  // RawData is laid out only while shown
        DialogControls c(dlg);
        auto* page = dlg.findChild<CReceiverPage*>();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->IsOutputChoiceShown());  // nothing known of a receiver yet
        c.portCombo->setCurrentIndex(c.portCombo->findText(QStringLiteral("COM9")));
        c.openButton->click();
        ASSERT_EQ(c.openButton->text(), "CLOSE");
        // Detected (by its texts or its MON-VER): whose version, if not
        // known yet, is asked before the commands are made.
        ASSERT_TRUE(WaitUntil([&] { return page->IsOutputChoiceShown(); }, 10000));
        // Its generation known from MON-VER (asked again if the answer to
        // the query at OPEN came before the tty passed every byte).
        auto* versions = page->findChild<QPlainTextEdit*>("versionsEdit");
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!versions->toPlainText().contains(QStringLiteral("PROTVER"))) {
                    dlg.OnIdentify();
                    QTest::qWait(200);
                }
                return versions->toPlainText().contains(QStringLiteral("PROTVER"));
            },
            10000));
        RawLines raw(dlg);

        page->SetOutputChoice(1);
        dlg.OnOutputChosen();
        ASSERT_TRUE(raw.Until(
            [&] { return page->OutputOutcome() == "Output set: UBX (acknowledged)"; }, 5000))
            << page->OutputOutcome().toStdString();
        // Each command sent has its marker line: thirteen CFG-MSG, one
        // CFG-VALSET (RawData shows what came a refresh interval later).
        raw.For(2 * CRawDataPage::kRefreshIntervalMs);
        const QStringList all = raw.Take();
        const QStringList sent = all.filter(QStringLiteral("Output UBX (u-blox)"));
        EXPECT_EQ(sent.size(), std::string(generation) == "9" ? 1 : 13);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_TRUE(sent[0].contains(std::string(generation) == "9" ? "B5 62 06 8A" : "B5 62 06 01"))
            << sent[0].toStdString();
        // A few receiver seconds later: navigation frames, no sentence.
        // The answers may cross an epoch already on its way.
        raw.For(800);
        QStringList last = raw.Take();
        EXPECT_EQ(Starting(last, "$G"), 0) << last.join('\n').toStdString();
        EXPECT_GE(Starting(last, "# ubx NAV-PVT"), 2) << last.join('\n').toStdString();

        page->SetOutputChoice(0);
        dlg.OnOutputChosen();
        ASSERT_TRUE(raw.Until(
            [&] { return page->OutputOutcome() == "Output set: NMEA (acknowledged)"; }, 5000))
            << page->OutputOutcome().toStdString();
        raw.For(2 * CRawDataPage::kRefreshIntervalMs);
        raw.Take();
        raw.For(800);
        last = raw.Take();
        EXPECT_EQ(Starting(last, "# ubx NAV-"), 0) << last.join('\n').toStdString();
        EXPECT_GE(Starting(last, "$GPRMC"), 2) << last.join('\n').toStdString();
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
        c.openButton->click();
    }
}

// The port closed: nothing is sent, the user is told as for every command.
// The Output box shows what the receiver is seen sending: a receiver that
// sends UBX alone shows "UBX" a few seconds after OPEN, though the box
// started at NMEA, and nothing is sent for it; a choice just made is left
// alone while it takes effect (the receiver's last epochs of the old output
// do not count); an output changed behind the box's back (a command typed)
// shows once seen.
TEST(MonitorDlgUbloxOutput, TheBoxShowsWhatTheReceiverIsSeenSending) {
    const auto forget = [] {
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                  QStringLiteral("quenvar"))
            .clear();
    };
    forget();  // no Output remembered for the receiver
    CSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                {"--seed", "3", "--family", "ublox", "--protocol", "ubx",
                                 "--ublox-generation", "9", "--speed", "10"}))
        << simulator.Error();
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit(9, simulator.SlavePath()));
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    dlg.show();  // RawData is laid out only while shown
    DialogControls c(dlg);
    auto* page = dlg.findChild<CReceiverPage*>();
    ASSERT_NE(page, nullptr);
    c.portCombo->setCurrentIndex(c.portCombo->findText(QStringLiteral("COM9")));
    EXPECT_EQ(page->OutputChoice(), 0);
    RawLines raw(dlg);
    c.openButton->click();
    ASSERT_EQ(c.openButton->text(), "CLOSE");
    const auto sent = [&] {
        QStringList markers;
        for (const QString& line : raw.Take()) {
            const int at = line.indexOf(QStringLiteral(" sent "));
            if (line.startsWith(QLatin1String("# ")) && at > 0) {
                markers << line.mid(at + 6, line.indexOf(QLatin1Char(':'), at) - at - 6);
            }
        }
        return markers;
    };

    EXPECT_TRUE(raw.Until([&] { return page->OutputChoice() == 1; }, 15000));
    EXPECT_EQ(page->OutputOutcome(), "Output seen: UBX");
    EXPECT_EQ(sent(), QStringList({"Identify (u-blox)"})) << "only its version asked";

    // Chosen: NMEA. Its answer comes at once; the box stays while the
    // receiver's last frames are still in view (seen with the sentences
    // that follow, they would read both), and after.
    page->SetOutputChoice(0);
    dlg.OnOutputChosen();
    ASSERT_TRUE(raw.Until(
        [&] { return page->OutputOutcome() == "Output set: NMEA (acknowledged)"; }, 5000))
        << page->OutputOutcome().toStdString();
    QSet<int> shown;
    raw.Until([&] { shown.insert(page->OutputChoice()); return false; },
              static_cast<int>(1000 * (CMonitorDlg::kOutputSettleSeconds +
                                       CUbloxOutputSeen::kWindowSeconds) + 1500));
    EXPECT_EQ(shown, QSet<int>{0});
    EXPECT_EQ(page->OutputOutcome(), "Output set: NMEA (acknowledged)");
    EXPECT_GE(Starting(raw.Take(), "$GPRMC"), 1) << "the receiver sends NMEA";

    // Set behind the box's back: both, by a command typed.
    const auto both = CUbloxOutput::Commands(CUbloxOutput::Output::Both, 27.11);
    ASSERT_EQ(both.size(), 1u);
    auto* command = page->findChild<QComboBox*>(QStringLiteral("commandCombo"));
    command->setEditText(QString::fromStdString(CReceiverCommands::DisplayText(both[0])));
    page->findChild<QPushButton*>(QStringLiteral("commandButton"))->click();
    EXPECT_TRUE(raw.Until([&] { return page->OutputChoice() == 2; }, 15000));
    EXPECT_EQ(page->OutputOutcome(), "Output seen: NMEA and UBX");
    const QStringList typed = sent();
    EXPECT_EQ(typed.size(), 1) << typed.join('|').toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    c.openButton->click();
    forget();
}

TEST(MonitorDlgUbloxOutput, NeedsTheOpenPort) {
    CPortTable table;
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    auto* page = dlg.findChild<CReceiverPage*>();
    page->SetOutputChoice(1);
    dlg.OnOutputChosen();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Port open first!!")});
    EXPECT_TRUE(page->OutputOutcome().isEmpty());
}

}  // namespace

#endif
