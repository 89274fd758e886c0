/*
 * Builds a layout, a scroll area and a content widget inside a page, which owns them all through
 * Qt parentage; the page must have no layout yet.
 */
#include "pages/CScrollingPage.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QWidget* CScrollingPage::AddContent(QWidget* page, QSize readable) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setMinimumSize(readable);
    scroll->setWidget(content);
    return content;
}
