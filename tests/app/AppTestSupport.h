#pragma once

// Helpers of the main dialog's tests: waiting on the event loop, catching the
// message boxes, pseudo-terminals standing in for receivers.

#include <functional>
#include <string>

#include <termios.h>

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

// Settings no program would choose: 4800 baud, 7 data bits, even parity, no
// flow control, canonical input, a VMIN of 3; the rest as `fd` has them.
termios KnownSettings(int fd);
// Expects the two settings to be the same in every field a program sets.
void ExpectSameSettings(const termios& a, const termios& b);
