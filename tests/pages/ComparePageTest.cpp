// The Compare tab at the sizes the window gives it: the row that adds a
// receiver and names the reference fits, each control whole and apart.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "pages/CComparePage.h"

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// The add row's controls from left to right.
std::vector<QWidget*> AddRow(CComparePage& page) {
    QLabel* reference = nullptr;
    for (QLabel* l : page.findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("Ref.") || l->text() == QStringLiteral("Reference")) {
            reference = l;
        }
    }
    return {page.PortCombo(), page.FamilyCombo(), page.SpeedCombo(), page.AddButton(),
            reference,        page.ReferenceCombo(), page.RestartButton()};
}

// A control as a message names it: its class and its text.
std::string Name(const QWidget& w) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QPushButton*>(&w)) {
        text = button->text();
    } else if (const auto* combo = qobject_cast<const QComboBox*>(&w)) {
        text = combo->currentText();
    }
    return std::string(w.metaObject()->className()) + " " + text.toStdString();
}

}  // namespace

// The tab's page at 800 x 480 and at 480 x 272, with the longest names the
// row shows: every control as wide as it asks to be at the least, the next
// one at least 3 pixels from every other, the last one inside the page, and
// no scrolling sideways.
TEST(ComparePage, TheAddRowFitsTheTabAtBothSizes) {
    for (const QSize size : {QSize(794, 406), QSize(474, 198)}) {
        CComparePage page;
        page.SetPorts({QStringLiteral("COM12"), QStringLiteral("COM2")});
        page.SetReceivers({{QStringLiteral("COM10"), Qt::blue, QStringLiteral("the top row's"), false, QString()},
                           {QStringLiteral("COM12"), Qt::red, QStringLiteral("ready"), true, QString()}},
                          0);
        page.SetChoice(ReceiverFamily::MediaTek, 115200);
        page.resize(size);
        page.show();
        Settle();
        const std::vector<QWidget*> row = AddRow(page);
        ASSERT_EQ(std::count(row.begin(), row.end(), nullptr), 0);
        std::vector<QRect> placed;
        for (const QWidget* w : row) {
            const std::string name = Name(*w);
            const QRect r(w->mapTo(&page, QPoint(0, 0)), w->size());
            EXPECT_GE(r.width(), std::min(w->minimumSizeHint().width(), w->maximumWidth()))
                << name << " at " << size.width();
            for (const QRect& other : placed) {
                EXPECT_FALSE(r.intersects(other.marginsAdded(QMargins(2, 2, 2, 2))))
                    << name << " against the controls before it at " << size.width();
            }
            EXPECT_LE(r.right(), size.width() - 1) << name;
            placed.push_back(r);
        }
        auto* scroll = page.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "at " << size.width();
    }
}
