#pragma once

#include <string>

// The owner of a CGpsPort: the window that the reader thread notifies. Both
// calls come from the reader thread and must never block on the user-interface
// thread (the window side posts an event; tests count).
class IPortOwner {
public:
    virtual ~IPortOwner() = default;

    // The ring may hold new bytes. Carries no data.
    virtual void PostNotify(unsigned nMsg) = 0;

    // The reader could not start ("Error while creating ThreadWatchComm, " and
    // the port name): to be shown in a message box on the user-interface thread.
    virtual void PostReaderError(const std::u16string& text) = 0;
};
