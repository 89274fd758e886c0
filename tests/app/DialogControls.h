/*
 * Looks up five widgets of a dialog by resource id, once at construction, and keeps them as typed
 * pointers.
 */
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <QTabBar>

#include "app/CMonitorDlg.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"

// The dialog's controls, found the way the dialog binds them.
struct DialogControls {
    // A widget of another class than the one named makes qobject_cast give null, with no error
    // here.
    explicit DialogControls(CMonitorDlg& dlg)
        : resetCombo(qobject_cast<QComboBox*>(CDialogBuilder::Find(&dlg, IDC_RESET_COMBO))),
          sendButton(qobject_cast<QPushButton*>(CDialogBuilder::Find(&dlg, IDC_SEND_BUTTON))),
          openButton(qobject_cast<QPushButton*>(CDialogBuilder::Find(&dlg, IDC_OPEN_BUTTON))),
          portCombo(qobject_cast<QComboBox*>(CDialogBuilder::Find(&dlg, IDC_PORT_COMBO))),
          pageTab(qobject_cast<QTabBar*>(CDialogBuilder::Find(&dlg, IDC_PAGE_TAB))) {}

    // A snapshot in combo order; portCombo must not be null.
    QStringList PortItems() const {
        QStringList items;
        for (int i = 0; i < portCombo->count(); ++i) {
            items << portCombo->itemText(i);
        }
        return items;
    }

    // Not owned: nothing here deletes the widgets, so the pointers must not outlive them.
    QComboBox* resetCombo;
    QPushButton* sendButton;
    QPushButton* openButton;
    QComboBox* portCombo;
    QTabBar* pageTab;
};
