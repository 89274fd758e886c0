// At 480 x 272 the tabs do not all fit: their scroll buttons sit on the row
// of tabs, normal-sized, and clicking them brings every tab into view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "support/CScriptedSerialLayer.h"

namespace {

TEST(TabRowTest, ScrollButtonsSitOnTheTabRowAndReachTheLastTab) {
    CScriptedSerialLayer layer;
    layer.AddDevice(u"COM1:");
    MessageCatcher messages;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    dlg.showNormal();
    dlg.resize(480, 272);
    ASSERT_TRUE(WaitUntil([&] { return dlg.size() == QSize(480, 272); }, 5000));
    DialogControls c(dlg);
    QTabBar* tabs = c.pageTab;
    const int last = tabs->count() - 1;
    const int row = tabs->tabRect(0).height();
    ASSERT_GT(row, 10);

    std::vector<QToolButton*> buttons;
    for (QToolButton* b : tabs->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->isVisible()) {
            buttons.push_back(b);
        }
    }
    ASSERT_EQ(buttons.size(), 2u) << "the tabs do not fit at 480 wide";
    int leftmost = tabs->width();
    for (QToolButton* b : buttons) {
        EXPECT_EQ(b->geometry().top(), 0);
        EXPECT_EQ(b->height(), row);
        EXPECT_LE(b->width(), row * 2);
        leftmost = std::min(leftmost, b->x());
    }
    // The last tab is out of sight; the right arrow (the right one) brings it in.
    EXPECT_GT(tabs->tabRect(last).right(), leftmost);
    QToolButton* right = buttons[0]->x() > buttons[1]->x() ? buttons[0] : buttons[1];
    for (int i = 0; i < tabs->count() && tabs->tabRect(last).right() > leftmost; ++i) {
        QTest::mouseClick(right, Qt::LeftButton, {}, right->rect().center());
    }
    EXPECT_LE(tabs->tabRect(last).right(), leftmost);
    // Nothing of the window covers them: a click at their middle is theirs.
    for (QToolButton* b : buttons) {
        EXPECT_EQ(dlg.childAt(b->mapTo(&dlg, b->rect().center())), b);
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}

}  // namespace
