#pragma once

#include <QObject>

class QTabBar;

// Keeps a tab bar's scroll buttons on its row of tabs. The window's tab bar
// is as tall as the pages under it, and the toolkit makes the buttons that
// tall, at its right edge where the pages cover all but their ends; held
// at the row, they are ordinary arrow buttons beside the last tab shown.
class CTabRowButtons : public QObject {
public:
    explicit CTabRowButtons(QTabBar* tabs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place(QWidget* button) const;

    QTabBar* m_tabs;
};
