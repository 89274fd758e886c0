/*
 * Turns window-wide shortcuts into clicks on SEND and changes of the current tab. The constructor
 * binds the keys and writes the tooltips once, from the tabs present then; after that the
 * shortcuts call Step and Choose, which look at the tab count each time.
 */
#include "app/CWindowKeys.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>

#include <algorithm>

CWindowKeys::CWindowKeys(QWidget* window, QTabBar* tabs, QPushButton* send)
    : QObject(window), m_tabs(tabs), m_send(send) {
    const auto bind = [window, this](QKeySequence keys, auto action) {
        auto* shortcut = new QShortcut(keys, window);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // A disabled SEND (the port closed) stays what it is: the key does nothing.
    const auto pressSend = [this] {
        // click() works on a hidden button too, so visibility is tested as well.
        if (m_send->isEnabled() && m_send->isVisible()) {
            m_send->click();
        }
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Return), pressSend);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Enter), pressSend);  // the keypad's
    const auto next = [this] { Step(1); };
    const auto previous = [this] { Step(-1); };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), next);
    bind(QKeySequence(Qt::CTRL | Qt::Key_PageDown), next);
    // Shift+Tab can arrive as Backtab or as Tab with Shift, so both forms are bound.
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), previous);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), previous);
    bind(QKeySequence(Qt::CTRL | Qt::Key_PageUp), previous);
    // All nine are bound however few tabs there are; Choose ignores a number without a tab.
    for (int i = 0; i < kMaxNumberedTabs; ++i) {
        bind(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + i)), [this, i] { Choose(i); });
    }

    const int numbered = std::min(m_tabs->count(), kMaxNumberedTabs);
    for (int i = 0; i < numbered; ++i) {
        m_tabs->setTabToolTip(i, QStringLiteral("%1 (Alt+%2)").arg(m_tabs->tabText(i)).arg(i + 1));
    }
    m_tabs->setToolTip(QStringLiteral("The pages: Ctrl+Tab and Ctrl+Shift+Tab, Ctrl+PgDown and "
                                      "Ctrl+PgUp move between them, Alt+1 to Alt+%1 choose one")
                           .arg(numbered));
    m_send->setToolTip(QStringLiteral("Send the selected reset to the receiver (Ctrl+Return)"));
}

void CWindowKeys::Step(int step) {
    const int count = m_tabs->count();
    if (count == 0) {
        return;
    }
    // currentIndex() is -1 when no tab is current; stepping then starts from the first.
    const int from = std::max(0, m_tabs->currentIndex());
    // % keeps the sign in C++, hence the added count: with 5 tabs, -1 from tab 0 gives -1, then 4;
    // +1 from tab 4 gives 0.
    m_tabs->setCurrentIndex(((from + step) % count + count) % count);
}

void CWindowKeys::Choose(int index) {
    if (index >= 0 && index < m_tabs->count()) {
        m_tabs->setCurrentIndex(index);
    }
}
