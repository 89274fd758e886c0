#pragma once

#include <string>

#include <QEvent>

// What the reader thread tells the main dialog, posted to it and delivered on
// the user-interface thread: either the notification that the receive ring may
// hold new bytes (it carries no data), or the reader's start-up error text.
class CPortEvent : public QEvent {
public:
    // The event type, registered with Qt on first use.
    static QEvent::Type EventType();

    // The notification message nMsg (WM_GPS_DATA).
    explicit CPortEvent(unsigned nMsg);
    // The reader could not start: text for the message box.
    explicit CPortEvent(std::u16string text);

    bool IsReaderError() const { return m_bReaderError; }
    unsigned Message() const { return m_nMsg; }
    const std::u16string& Text() const { return m_text; }

private:
    bool m_bReaderError = false;
    unsigned m_nMsg = 0;
    std::u16string m_text;
};
