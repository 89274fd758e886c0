#pragma once

// Helpers of the main dialog's tests: waiting on the event loop, catching the
// message boxes, pseudo-terminals standing in for receivers.

#include <functional>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "DialogControls.h"
#include "MessageCatcher.h"
#include "PtyPair.h"

// Runs the event loop until `done` holds or `timeoutMs` have passed; returns
// whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// An NMEA sentence with its checksum and line ending, from the text between
// "$" and "*".
std::string Sentence(const std::string& body);
