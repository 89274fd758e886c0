#pragma once

#include <string>

// Where a message for the user goes: the window side shows it in a modal
// message box and returns when the user has closed it. The core never shows
// anything itself.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void ShowMessage(const std::u16string& text) = 0;
};
