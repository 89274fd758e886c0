// The window by keyboard and on small screens: the top row's tab order, SEND
// on a key of its own, the keys between the tabs, a tooltip on every control
// and a smallest size that keeps the top row whole.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "pages/CStatusLine.h"
#include "support/CScriptedSerialLayer.h"

namespace {

class MonitorDlgKeyboardTest : public ::testing::Test {
protected:
    MonitorDlgKeyboardTest() {
        layer.AddDevice(u"COM1:");
        dlg.Create();
        c = std::make_unique<DialogControls>(dlg);
        dlg.show();
        dlg.activateWindow();
        QApplication::setActiveWindow(&dlg);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }

    // The widgets Tab goes through after `from`, as far as `count` of them.
    std::vector<QWidget*> TabChain(QWidget* from, std::size_t count) {
        std::vector<QWidget*> chain;
        for (QWidget* w = from->nextInFocusChain(); w != from && chain.size() < count;
             w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled() && w->isVisible()) {
                chain.push_back(w);
            }
        }
        return chain;
    }

    void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(target, key, modifiers);
    }

    MessageCatcher messages;
    CScriptedSerialLayer layer;
    CMonitorDlg dlg{nullptr, &layer};
    std::unique_ptr<DialogControls> c;  // once the window is made
};

TEST_F(MonitorDlgKeyboardTest, TheTopRowIsTabbedThroughAsItReads) {
    c->openButton->click();
    ASSERT_EQ(c->openButton->text(), "CLOSE");
    const std::vector<QWidget*> chain = TabChain(c->portCombo, 4);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0], c->resetCombo);
    EXPECT_EQ(chain[1], c->openButton);
    EXPECT_EQ(chain[2], c->sendButton);
    EXPECT_EQ(chain[3], c->pageTab) << "then the tabs, and the page shown";
}

TEST_F(MonitorDlgKeyboardTest, CtrlReturnSendsTheSelectedResetOnlyWhileThePortIsOpen) {
    Key(c->resetCombo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(layer.Written().empty()) << "closed: SEND is disabled, and so is its key";
    EXPECT_TRUE(messages.Texts().isEmpty());

    c->openButton->click();
    c->resetCombo->setCurrentIndex(2);  // Cold
    // From wherever the focus is: the open button, the raw view.
    Key(c->openButton, Qt::Key_Return, Qt::ControlModifier);
    const std::string cold = "$PSRF104,0,0,0,96000,0,0,12,4*1A\r\n";
    const std::vector<std::uint8_t> written = layer.Written();
    EXPECT_EQ(std::string(written.begin(), written.end()), cold);
    EXPECT_EQ(c->openButton->text(), "CLOSE") << "the key is not CLOSE's";
    auto* raw = dlg.findChild<QPlainTextEdit*>();
    ASSERT_NE(raw, nullptr);
    Key(raw, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    const std::vector<std::uint8_t> twice = layer.Written();
    EXPECT_EQ(std::string(twice.begin(), twice.end()), cold + cold);
    EXPECT_TRUE(dlg.IsTtffTimerActive()) << "sent as SEND sends";
}

// The keys move between however many tabs there are, round the end; the
// page of the tab chosen is the one shown. Ctrl+Tab works from inside the
// raw view too.
TEST_F(MonitorDlgKeyboardTest, KeysMoveBetweenTheTabsAndChooseOne) {
    const int count = c->pageTab->count();
    ASSERT_GE(count, 6);
    auto* raw = dlg.findChild<QPlainTextEdit*>();
    ASSERT_NE(raw, nullptr);
    raw->setFocus();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab;
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, count - 1},  // round the start
        {Qt::Key_Tab, Qt::ControlModifier, 0},              // round the end
        {Qt::Key_3, Qt::AltModifier, 2},
        {Qt::Key_1, Qt::AltModifier, 0},
    };
    for (const Step& step : steps) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dlg;
        Key(focus, step.key, step.modifiers);
        ASSERT_EQ(c->pageTab->currentIndex(), step.tab)
            << "key " << step.key << " modifiers " << step.modifiers;
        EXPECT_EQ(dlg.PageShowFlags()[step.tab], CMonitorDlg::SWP_SHOWWINDOW);
    }
    for (int i = 0; i < std::min(count, 9); ++i) {
        Key(&dlg, static_cast<Qt::Key>(Qt::Key_1 + i), Qt::AltModifier);
        EXPECT_EQ(c->pageTab->currentIndex(), i) << "Alt+" << i + 1;
        EXPECT_EQ(c->pageTab->tabToolTip(i), c->pageTab->tabText(i) + QString(" (Alt+%1)").arg(i + 1));
    }
    if (count < 9) {
        Key(&dlg, static_cast<Qt::Key>(Qt::Key_1 + count), Qt::AltModifier);
        EXPECT_EQ(c->pageTab->currentIndex(), count - 1) << "no such tab: nothing changes";
    }
}

// Every control a user can operate says what it does: buttons, lists, spin
// boxes, fields that take text, the tab bar, on every page.
TEST_F(MonitorDlgKeyboardTest, EveryControlHasATooltip) {
    const auto inside = [](const QWidget* w) {
        for (const QObject* p = w->parent(); p != nullptr; p = p->parent()) {
            if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
                qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractScrollArea*>(p)) {
                return true;  // a part of a control, not one of its own
            }
        }
        return false;
    };
    int looked = 0;
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        const auto* edit = qobject_cast<QLineEdit*>(w);
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTabBar*>(w) ||
                             (edit && !edit->isReadOnly());
        if (!control || inside(w)) {
            continue;
        }
        ++looked;
        EXPECT_FALSE(w->toolTip().isEmpty())
            << w->metaObject()->className() << " \"" << w->objectName().toStdString() << "\" "
            << (qobject_cast<QAbstractButton*>(w)
                    ? qobject_cast<QAbstractButton*>(w)->text().toStdString()
                    : std::string())
            << " on " << (w->parentWidget() ? w->parentWidget()->objectName().toStdString() : "");
    }
    EXPECT_GE(looked, 15) << "the top row and the pages' controls were looked at";
    EXPECT_TRUE(c->sendButton->toolTip().contains("Ctrl+Return"));
}

// The window system is told the smallest size, which keeps the top row
// whole with the pages between it and the status line.
TEST_F(MonitorDlgKeyboardTest, TheSmallestWindowKeepsTheTopRowWhole) {
    const QSize smallest = dlg.MinimumWindowSize();
    std::cout << "[ smallest ] " << smallest.width() << " x " << smallest.height() << "\n";
    ASSERT_NE(dlg.windowHandle(), nullptr);
    EXPECT_EQ(dlg.windowHandle()->minimumSize(), smallest);
    dlg.showNormal();
    dlg.resize(smallest);
    ASSERT_TRUE(WaitUntil([&] { return dlg.size() == smallest; }));
    for (QWidget* w : {static_cast<QWidget*>(c->portCombo), static_cast<QWidget*>(c->resetCombo),
                       static_cast<QWidget*>(c->openButton), static_cast<QWidget*>(c->sendButton)}) {
        EXPECT_TRUE(dlg.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
    // One pixel narrower and SEND is cut: the smallest is the smallest.
    EXPECT_EQ(c->sendButton->geometry().right() + 1 + CMonitorDlg::kMinRightMargin, smallest.width());
    const QRect status = dlg.StatusLine().geometry();
    EXPECT_EQ(status.bottom(), dlg.height() - 1);
    QWidget* page = dlg.findChild<QPlainTextEdit*>()->parentWidget();
    EXPECT_TRUE(page->isVisible());
    EXPECT_GE(page->height(), CMonitorDlg::kMinPageHeight);
    EXPECT_LE(page->geometry().bottom(), status.top());
    // The sizes the program is used at are above it.
    EXPECT_LE(smallest.width(), 480);
    EXPECT_LE(smallest.height(), 272);
}

}  // namespace
