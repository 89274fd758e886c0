#pragma once

#include <functional>
#include <vector>

#include <QFont>
#include <QRect>
#include <QString>

#include "res/DialogTemplate.h"

class QComboBox;
class QWidget;

// Makes the controls of a dialog template as Qt widgets, the way the platform
// made them from a template: in template order, at their template positions
// converted from dialog units with the template's own font.
class CDialogBuilder {
public:
    // Makes the widget of a Progress or Picture control (the custom-painted
    // ones); return nullptr to get a plain widget in its place.
    using CustomFactory = std::function<QWidget*(const ControlTemplate&, QWidget* pParent)>;

    // The template's font: the desktop's default UI font at the template's size.
    static QFont TemplateFont(const DialogTemplate& tmpl);

    // Dialog units to pixels: x by a quarter of the font's average character
    // width (that of a-z A-Z over 52), y by an eighth of its height.
    static QRect ToPixels(const QFont& font, int x, int y, int cx, int cy);

    // Sets pParent's font to the template's and makes every control as its
    // child. Each widget's objectName is its id in decimal and its property
    // "controlId" the id. Returns the widgets in template order.
    static std::vector<QWidget*> Build(const DialogTemplate& tmpl, QWidget* pParent,
                                       const CustomFactory& custom = {});

    // The control with this id among pParent's children, nullptr when none.
    static QWidget* Find(QWidget* pParent, int id);

    // Appends an item; a sorted list (CBS_SORT) inserts it at its place in
    // plain text order, as the platform's sorted list did. Returns its index.
    static int AddString(QComboBox* pCombo, const QString& text);
};
