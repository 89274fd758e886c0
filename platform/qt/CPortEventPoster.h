#pragma once

#include <atomic>
#include <string>

#include "serial/IPortOwner.h"

class QObject;

// The window side of a port's owner: the reader thread's calls become
// CPortEvents posted to the target object, which receives them on its own
// thread. Posting never blocks; events still pending when the target is
// destroyed are dropped with it.
//
// Notifications carry no data, so at most one is kept waiting: while one is
// on its way, further ones are not posted. Otherwise a receiver sending
// faster than the window can show would fill the event queue without bound.
// The target calls NotifyReceived when a notification arrives, before it
// looks at the ring, so bytes stored after that are notified again.
class CPortEventPoster : public IPortOwner {
public:
    explicit CPortEventPoster(QObject* pTarget) : m_pTarget(pTarget) {}

    void PostNotify(unsigned nMsg) override;
    void PostReaderError(const std::u16string& text) override;

    // User-interface thread: a notification has arrived.
    void NotifyReceived() { m_bNotifyPending.store(false); }

private:
    QObject* m_pTarget;
    std::atomic<bool> m_bNotifyPending{false};
};
