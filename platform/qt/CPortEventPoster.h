#pragma once

#include <string>

#include "serial/IPortOwner.h"

class QObject;

// The window side of a port's owner: the reader thread's calls become
// CPortEvents posted to the target object, which receives them on its own
// thread. Posting never blocks; events still pending when the target is
// destroyed are dropped with it.
class CPortEventPoster : public IPortOwner {
public:
    explicit CPortEventPoster(QObject* pTarget) : m_pTarget(pTarget) {}

    void PostNotify(unsigned nMsg) override;
    void PostReaderError(const std::u16string& text) override;

private:
    QObject* m_pTarget;
};
