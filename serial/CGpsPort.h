#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "serial/CByteRing.h"
#include "serial/IPortOwner.h"

class ISerialLayer;

// One connection to the receiver on a serial port: opens and configures the
// port, runs the reader thread that moves received bytes into m_ring and
// notifies the owner, writes command bytes, and closes the port again with the
// settings it had restored.
//
// The public API below is what the main dialog uses; the rest is the serial
// link's own.
class CGpsPort {
public:
    static constexpr unsigned WM_GPS_DATA = 1025;  // WM_USER + 1

    // pLayer: the serial layer to use; nullptr means the POSIX termios layer
    // with the process's port table.
    CGpsPort(IPortOwner* pOwner, unsigned nNotifyMsg, ISerialLayer* pLayer = nullptr);
    ~CGpsPort();
    CGpsPort(const CGpsPort&) = delete;
    CGpsPort& operator=(const CGpsPort&) = delete;

    bool Open(const std::u16string& portName, int baudRate);  // name without colon: COM3
    bool Close();
    int Write(const std::uint8_t* data, int count);
    int Read(std::uint8_t* buffer, int capacity);  // reader thread only

    // Read directly by the main dialog: true while the connection is open and
    // the reader is to go on.
    std::atomic<bool> m_bRunning{false};

    // Received bytes waiting for the user-interface thread.
    CByteRing m_ring;
};
