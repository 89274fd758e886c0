/*
 * Builds the two kinds of event, which share one registered type and are told apart by
 * m_bReaderError.
 */
#include "platform/qt/CPortEvent.h"

#include <utility>

QEvent::Type CPortEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CPortEvent::CPortEvent(unsigned nMsg) : QEvent(EventType()), m_nMsg(nMsg) {}

CPortEvent::CPortEvent(std::u16string text)
    : QEvent(EventType()), m_bReaderError(true), m_text(std::move(text)) {}
