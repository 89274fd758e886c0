#include "platform/qt/CTabRowButtons.h"

#include <QEvent>
#include <QTabBar>
#include <QToolButton>

CTabRowButtons::CTabRowButtons(QTabBar* tabs) : QObject(tabs), m_tabs(tabs) {
    // The toolkit makes its two scroll buttons with the bar and places them
    // again at each change of the tabs or the bar's size.
    for (QToolButton* button : tabs->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        button->installEventFilter(this);
    }
}

bool CTabRowButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
        event->type() == QEvent::Show) {
        Place(static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
}

void CTabRowButtons::Place(QWidget* button) const {
    const int row = m_tabs->count() > 0 ? m_tabs->tabRect(0).height() : m_tabs->sizeHint().height();
    if (row <= 0 || (button->y() == 0 && button->height() == row)) {
        return;
    }
    button->setGeometry(button->x(), 0, button->width(), row);
}
