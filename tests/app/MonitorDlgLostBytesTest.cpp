// Bytes the reader could not store reach the status line.
#include <memory>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "pages/CStatusLine.h"
#include "serial/CGpsPort.h"
#include "support/CScriptedSerialLayer.h"
#include "tests/serial/WaitFor.h"

namespace {

TEST(MonitorDlgLostBytes, AChunkStillWaitingForRoomWhenThePortClosesIsShownAsLost) {
    MessageCatcher messages;
    CScriptedSerialLayer layer;
    layer.AddDevice(u"COM1:");
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    DialogControls c(dlg);
    c.openButton->click();
    ASSERT_EQ(c.openButton->text(), "CLOSE");
    dlg.OnStatusTimer();
    EXPECT_EQ(dlg.StatusLine().FieldText("lost"), "") << "nothing lost, nothing shown";

    // The window takes nothing out meanwhile (its events are not run): eight
    // chunks fill the ring, the ninth waits for room when CLOSE is pressed.
    for (int i = 0; i < 9; ++i) {
        layer.Feed(std::vector<std::uint8_t>(1000, static_cast<std::uint8_t>('a' + i)));
    }
    ASSERT_TRUE(WaitFor(
        [&] { return layer.PendingChunks() == 0 && dlg.Port()->m_ring.GetCount() == 8000; }));
    c.openButton->click();
    ASSERT_EQ(c.openButton->text(), "OPEN");
    EXPECT_EQ(dlg.Port()->LostBytes(), 1000u);
    dlg.OnStatusTimer();
    EXPECT_EQ(dlg.StatusLine().FieldText("lost"), "1000 bytes lost");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

}  // namespace
