#pragma once

#include <QSize>

class QWidget;

// A page whose content keeps a size it is readable at: the page holds a
// frameless scroll area filling it, and the content widget inside grows with
// the page but never below that size; on a smaller screen it scrolls.
class CScrollingPage {
public:
    // Fills `page` with the scroll area and returns its content widget, made
    // at least `readable` in size; lay the page's controls out on it.
    static QWidget* AddContent(QWidget* page, QSize readable);
};
