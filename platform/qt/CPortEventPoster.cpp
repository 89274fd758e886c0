#include "platform/qt/CPortEventPoster.h"

#include <QCoreApplication>

#include "platform/qt/CPortEvent.h"

void CPortEventPoster::PostNotify(unsigned nMsg) {
    QCoreApplication::postEvent(m_pTarget, new CPortEvent(nMsg));
}

void CPortEventPoster::PostReaderError(const std::u16string& text) {
    QCoreApplication::postEvent(m_pTarget, new CPortEvent(text));
}
