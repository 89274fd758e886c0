#pragma once

#include <functional>
#include <utility>

#include <QString>
#include <QStringList>

#include "platform/qt/AfxMessageBox.h"

// Collects the texts of the message boxes while it lives; no box is shown.
class MessageCatcher {
public:
    MessageCatcher() {
        SetMessageBoxHook([this](const QString& text) {
            m_texts << text;
            if (m_onMessage) {
                m_onMessage(text);
            }
        });
    }
    ~MessageCatcher() { SetMessageBoxHook({}); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    const QStringList& Texts() const { return m_texts; }
    void Clear() { m_texts.clear(); }
    // Runs inside each box, as the user would take a while to press OK.
    void OnMessage(std::function<void(const QString&)> f) { m_onMessage = std::move(f); }

private:
    QStringList m_texts;
    std::function<void(const QString&)> m_onMessage;
};
