// The status line under the pages as the main dialog drives it, with a
// pseudo-terminal standing in for the receiver: the age of the last sentence
// turning into the warning when the receiver falls silent, "device gone" when
// the device vanishes (failing the open TTFF run), and the TTFF state.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "DialogControls.h"
#include "MessageCatcher.h"
#include "PtyPair.h"
#include "app/CMonitorDlg.h"
#include "pages/CReceiverPage.h"
#include "pages/CStatusLine.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"

namespace {

class MonitorDlgStatusLineTest : public ::testing::Test {
protected:
    void Make(const std::string& path) {
        ASSERT_TRUE(table.AddExplicit(1, path));
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        c = std::make_unique<DialogControls>(*dlg);
        c->portCombo->setCurrentIndex(c->portCombo->findText("COM1"));
        c->openButton->click();
        ASSERT_EQ(c->openButton->text(), "CLOSE");
    }
    CStatusLine& Line() { return dlg->StatusLine(); }

    PtyPair pty;
    CPortTable table;
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
};

TEST_F(MonitorDlgStatusLineTest, ASilentReceiverTurnsTheAgeIntoAWarningUntilItSpeaksAgain) {
    Make(pty.SlavePath());
    EXPECT_EQ(Line().AgeText(), "no data yet");
    EXPECT_FALSE(Line().AgeWarns());
    pty.Send(Sentence("GPGGA,120000.000,,,,,0,00,,,M,,M,,0000"));
    ASSERT_TRUE(WaitUntil([&] { return Line().AgeText().startsWith("last sentence "); }));
    EXPECT_FALSE(Line().AgeWarns());
    // A sentence whose checksum fails is counted.
    pty.Send("$GPGGA,120001.000,,,,,0,00,,,M,,M,,0000*00\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Line().ChecksumText() == "1 checksum failures"; }))
        << Line().ChecksumText().toStdString();
    // Five seconds of silence (waited for, however long it takes).
    ASSERT_TRUE(WaitUntil([&] { return Line().AgeWarns(); }, 20000)) << Line().AgeText().toStdString();
    EXPECT_TRUE(Line().AgeText().startsWith("no data for ")) << Line().AgeText().toStdString();
    EXPECT_GE(Line().AgeText().mid(12).section(' ', 0, 0).toInt(), 5);
    pty.Send(Sentence("GPGGA,120007.000,,,,,0,00,,,M,,M,,0000"));
    ASSERT_TRUE(WaitUntil([&] { return !Line().AgeWarns(); }));
    EXPECT_TRUE(Line().AgeText().startsWith("last sentence ")) << Line().AgeText().toStdString();
    EXPECT_EQ(Line().ChecksumText(), "1 checksum failures");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

// The counters count the receiver of now: from OPEN, and again from when the
// speed search settles (what came at the wrong speeds was noise, not the
// receiver's). Noise reads 0 sentences/s.
TEST_F(MonitorDlgStatusLineTest, TheCountersStartAgainAtOpenAndWhenTheSpeedSettles) {
    Make(pty.SlavePath());
    const QRegularExpression since("^(\\d+) sentences since \\d\\d:\\d\\d:\\d\\d$");
    EXPECT_TRUE(since.match(Line().SinceText()).hasMatch()) << Line().SinceText().toStdString();
    const std::string good = Sentence("GPGGA,120000.000,,,,,0,00,,,M,,M,,0000");
    const std::string bad = "$GPGGA,120001.000,,,,,0,00,,,M,,M,,0000*00\r\n";
    pty.Send(good + good + bad);
    ASSERT_TRUE(WaitUntil([&] { return Line().ChecksumText() == "1 checksum failures"; }));
    EXPECT_TRUE(Line().SinceText().startsWith("2 sentences since ")) << Line().SinceText().toStdString();

    c->openButton->click();  // CLOSE
    c->openButton->click();  // OPEN
    ASSERT_EQ(c->openButton->text(), "CLOSE");
    EXPECT_EQ(Line().ChecksumText(), "0 checksum failures");
    EXPECT_TRUE(Line().SinceText().startsWith("0 sentences since ")) << Line().SinceText().toStdString();
    EXPECT_EQ(Line().AgeText(), "no data yet");

    // OPEN with the speed searched: line noise, then the receiver at its speed.
    c->openButton->click();
    auto* receiver = dlg->findChild<CReceiverPage*>();
    ASSERT_NE(receiver, nullptr);
    ASSERT_TRUE(receiver->SetSpeedChoice(0));
    c->openButton->click();
    ASSERT_TRUE(dlg->IsSearchingSpeed());
    pty.Send(bad + bad + "\x13\x7f$\xe0\xfe*\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Line().ChecksumText() == "3 checksum failures"; }))
        << Line().ChecksumText().toStdString();
    dlg->OnStatusTimer();
    EXPECT_EQ(Line().RateText(), "0.0 sentences/s");
    EXPECT_EQ(Line().AgeText(), "no data yet") << "noise is no sentence";
    pty.Send(good);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->IsSearchingSpeed(); }));
    dlg->OnStatusTimer();
    EXPECT_EQ(Line().ChecksumText(), "0 checksum failures");
    EXPECT_TRUE(Line().SinceText().startsWith("1 sentences since ")) << Line().SinceText().toStdString();
    EXPECT_TRUE(Line().AgeText().startsWith("last sentence ")) << Line().AgeText().toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

TEST_F(MonitorDlgStatusLineTest, AVanishedDeviceShowsDeviceGoneAndFailsTheOpenRun) {
    QTemporaryDir folder;
    const std::string link = folder.filePath("gps").toStdString();
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), link.c_str()), 0);
    Make(link);
    EXPECT_EQ(Line().TtffText(), "");
    c->resetCombo->setCurrentIndex(2);  // Cold
    c->sendButton->click();
    const std::string cold = "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";
    EXPECT_EQ(pty.Receive(cold.size()), cold);
    ASSERT_TRUE(WaitUntil([&] { return Line().TtffText().endsWith(" s, waiting for fix"); }))
        << Line().TtffText().toStdString();
    EXPECT_TRUE(Line().TtffText().startsWith("Cold reset ")) << Line().TtffText().toStdString();

    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return Line().AgeText() == "device gone"; }))
        << Line().AgeText().toStdString();
    EXPECT_TRUE(Line().AgeWarns());
    ASSERT_EQ(dlg->TtffCampaign().Runs().size(), 1u);
    EXPECT_EQ(dlg->TtffCampaign().Runs()[0].result, RunResult::Failed);
    EXPECT_EQ(dlg->TtffCampaign().Runs()[0].reason, "device gone");
    EXPECT_EQ(Line().TtffText(), "Cold reset: failed, device gone");
    EXPECT_EQ(dlg->TtffPage().Table()->rowCount(), 1);
}

}  // namespace
