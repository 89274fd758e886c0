#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the paint events a shown widget receives while pending events are
// processed: what a repaint request leads to.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) : m_widget(widget) {
        m_widget.show();
        Settle();
        m_widget.installEventFilter(this);
    }

    // Processes what is pending and returns the paints since the last call.
    int Paints() {
        Settle();
        const int paints = m_paints;
        m_paints = 0;
        return paints;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_widget && event->type() == QEvent::Paint) {
            ++m_paints;
        }
        return false;
    }

private:
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QWidget& m_widget;
    int m_paints = 0;
};
