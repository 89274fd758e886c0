/*
 * Turns the reader's calls into queued events, dropping a notification while an earlier one is
 * pending.
 */
#include "platform/qt/CPortEventPoster.h"

#include <QCoreApplication>

#include "platform/qt/CPortEvent.h"

void CPortEventPoster::PostNotify(unsigned nMsg) {
    // exchange reads and sets the flag in one step, so two calls cannot both find it clear.
    if (m_bNotifyPending.exchange(true)) {
        return;  // the waiting one will find these bytes too
    }
    QCoreApplication::postEvent(m_pTarget, new CPortEvent(nMsg));
}

void CPortEventPoster::PostReaderError(const std::u16string& text) {
    QCoreApplication::postEvent(m_pTarget, new CPortEvent(text));
}
