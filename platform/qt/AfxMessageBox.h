#pragma once

#include <functional>
#include <string>

#include <QString>

// The program's message box: modal, warning icon, one OK button, the program's
// file name as caption, the text shown as plain text (it can hold bytes from
// the receiver). Returns when the user has closed it.
void AfxMessageBox(const QString& text);
void AfxMessageBox(const std::u16string& text);

// True while a box waits for the user (a handler is suspended in it).
bool IsMessageBoxOpen();

// Tests replace the box: while a hook is set, each message goes to it instead
// of a window. Pass an empty function to restore the box.
void SetMessageBoxHook(std::function<void(const QString&)> hook);
