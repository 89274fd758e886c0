/*
 * Turns a dialog template into child widgets of a parent. Build sets the template font, creates
 * each widget through the caller's factory or MakeStandard, and places it with ToPixels. Two marks
 * left on the widgets serve later calls: the object name, by which Find looks a control up, and
 * the sorted property of a combo box, which AddString reads to choose where an item goes.
 */
#include "platform/qt/CDialogBuilder.h"

#include "platform/qt/CTabRowButtons.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

namespace {
const char* kSortedProperty = "sortedList";

QString Text(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

QWidget* MakeStandard(const ControlTemplate& c, QWidget* pParent) {
    switch (c.kind) {
        case ControlKind::Tab: {
            auto* tabs = new QTabBar(pParent);
            // The helper is a QObject child of the bar and is deleted with it, so no pointer is
            // kept here.
            new CTabRowButtons(tabs);
            return tabs;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(pParent);
            combo->setEditable(false);
            // AddString gets only the widget and not its template, so the sort style has to travel
            // with the combo box.
            combo->setProperty(kSortedProperty, (c.style & CBS_SORT) != 0);
            return combo;
        }
        case ControlKind::Static: {
            auto* label = new QLabel(Text(c.text), pParent);
            // QLabel's default format guesses, and would render a text that looks like markup as
            // rich text.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::Button:
            return new QPushButton(Text(c.text), pParent);
        case ControlKind::Edit: {
            if (c.style & ES_MULTILINE) {
                auto* edit = new QPlainTextEdit(pParent);
                edit->setReadOnly((c.style & ES_READONLY) != 0);
                edit->setPlainText(Text(c.text));
                return edit;
            }
            auto* edit = new QLineEdit(Text(c.text), pParent);
            edit->setReadOnly((c.style & ES_READONLY) != 0);
            if (c.style & ES_CENTER) {
                edit->setAlignment(Qt::AlignCenter);
            }
            return edit;
        }
        case ControlKind::Progress:
        case ControlKind::Picture:
            return new QWidget(pParent);
    }
    return new QWidget(pParent);
}
}  // namespace

QFont CDialogBuilder::TemplateFont(const DialogTemplate& tmpl) {
    QFont font = QApplication::font();
    font.setPointSize(tmpl.pointSize);
    return font;
}

QRect CDialogBuilder::ToPixels(const QFont& font, int x, int y, int cx, int cy) {
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    // Adding 26, half of 52, rounds to the nearest pixel: 350 pixels of letters give 376 / 52 = 7,
    // where a plain division gives 6.
    const int avgWidth = (letters + 26) / 52;
    const int height = fm.height();
    // The added 2 and 4 are half the divisors and round likewise: at width 7, 50 units give 352 /
    // 4 = 88. Position and size are rounded separately, so a right edge can lie a pixel away from
    // x + cx converted in one go.
    auto h = [avgWidth](int units) { return (units * avgWidth + 2) / 4; };
    auto v = [height](int units) { return (units * height + 4) / 8; };
    return QRect(h(x), v(y), h(cx), v(cy));
}

std::vector<QWidget*> CDialogBuilder::Build(const DialogTemplate& tmpl, QWidget* pParent,
                                            const CustomFactory& custom) {
    const QFont font = TemplateFont(tmpl);
    pParent->setFont(font);
    std::vector<QWidget*> widgets;
    widgets.reserve(tmpl.controls.size());
    for (const ControlTemplate& c : tmpl.controls) {
        QWidget* w = nullptr;
        // The default argument is an empty function, and calling that would throw, so it is tested
        // before use.
        if (custom && (c.kind == ControlKind::Progress || c.kind == ControlKind::Picture)) {
            w = custom(c, pParent);
        }
        if (!w) {
            w = MakeStandard(c, pParent);
        }
        w->setObjectName(QString::number(c.id));
        w->setProperty("controlId", c.id);
        QRect rect = ToPixels(font, c.x, c.y, c.cx, c.cy);
        if (c.kind == ControlKind::ComboBox) {
            // A combo box's template height is that of its open list; the
            // closed box is one line high.
            rect.setHeight(w->sizeHint().height());
        }
        w->setGeometry(rect);
        w->setEnabled((c.style & WS_DISABLED) == 0);
        // A child added to a parent that is already on screen stays hidden until it is shown, so
        // this call is needed for the visible controls too.
        w->setVisible((c.style & WS_VISIBLE) != 0);
        widgets.push_back(w);
    }
    return widgets;
}

QWidget* CDialogBuilder::Find(QWidget* pParent, int id) {
    // Searching direct children only keeps the inner widgets of a control out of the result.
    return pParent->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

int CDialogBuilder::AddString(QComboBox* pCombo, const QString& text) {
    int index = pCombo->count();
    // The walk passes items that compare less or equal, so an equal text goes after those already
    // there: "beta" added to "Alpha", "Beta", "Gamma" returns 2. This relies on the list being in
    // order already. A later insert further up shifts the index returned here.
    if (pCombo->property(kSortedProperty).toBool()) {
        index = 0;
        // The platform's sorted list compares without regard to case.
        while (index < pCombo->count() &&
               QString::compare(pCombo->itemText(index), text, Qt::CaseInsensitive) <= 0) {
            ++index;
        }
    }
    pCombo->insertItem(index, text);
    return index;
}
