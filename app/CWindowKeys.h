#pragma once

#include <QObject>

class QPushButton;
class QTabBar;
class QWidget;

// The window's keys beside the controls' own: Ctrl+Return presses SEND (so
// that nobody has to tab past CLOSE to send), Ctrl+Tab / Ctrl+Shift+Tab and
// Ctrl+PgDown / Ctrl+PgUp move to the next and previous tab (round the
// end), Alt+1 to Alt+9 choose a tab, as many as there are. The keys are
// told in the tooltips of SEND, the tab bar and each tab.
class CWindowKeys : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxNumberedTabs = 9;

    // Installs the keys on `window`, whose tab bar is `tabs` and whose SEND
    // button is `send`; call once the tabs are all there. All three must
    // outlive this object, which `window` owns.
    CWindowKeys(QWidget* window, QTabBar* tabs, QPushButton* send);

    // Moves `step` tabs on from the current one, round the end.
    void Step(int step);
    // Chooses tab `index` (from 0) when there is one.
    void Choose(int index);

private:
    QTabBar* m_tabs;
    QPushButton* m_send;
};
