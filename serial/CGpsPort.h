#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "serial/CByteRing.h"
#include "serial/IPortOwner.h"
#include "serial/ISerialLayer.h"

// One connection to the receiver on a serial port: opens and configures the
// port, runs the reader thread that moves received bytes into m_ring and
// notifies the owner, writes command bytes, and closes the port again with the
// settings it had restored.
//
// States: Closed (no port, not running), Open (port, running, reader runs),
// Open without reader (the reader could not start; the owner was told), Stuck
// (Close failed: port still held, not running, reader ended).
//
// The public API below is what the main dialog uses; the rest is the serial
// link's own.
class CGpsPort {
public:
    static constexpr unsigned WM_GPS_DATA = 1025;  // WM_USER + 1
    static constexpr int kBaudRate = 9600;
    static constexpr int kQueueSize = 4096;  // driver queues, each direction
    static constexpr int kChunkSize = 1024;  // reader's read size

    // pLayer: the serial layer the port is driven through, handed in by whoever
    // makes the port (the program's start-up gives the termios layer); it must
    // not be null and must outlive the port.
    CGpsPort(IPortOwner* pOwner, unsigned nNotifyMsg, ISerialLayer* pLayer);
    ~CGpsPort();
    CGpsPort(const CGpsPort&) = delete;
    CGpsPort& operator=(const CGpsPort&) = delete;

    bool Open(const std::u16string& portName, int baudRate);  // name without colon: COM3
    bool Close();
    int Write(const std::uint8_t* data, int count);
    // Runs the open connection at another speed, with the write timeouts of
    // that speed; the reader goes on. False when closed or not taken.
    bool SetBaudRate(int baudRate);
    // XON/XOFF flow control, on at every open: a receiver in a binary
    // protocol (UBX) sends DC1 and DC3 as data, which the port would take for
    // flow control and drop. Off keeps every byte. False when closed or not
    // taken.
    bool SetXonXoff(bool on);
    bool XonXoff() const { return m_bXonXoff; }
    int Read(std::uint8_t* buffer, int capacity);  // reader thread only

    // Closes the connection (when one is held) and opens the port last opened
    // again at the same speed, as when its device has come back after going
    // away: true when it is open again. False when nothing was opened before,
    // when Close failed (the port stays stuck) or when Open failed (closed).
    bool Reopen();
    // The name last given to Open, without its colon (COM3); empty before.
    std::u16string PortName() const;
    // A port is held: open (with or without reader) or stuck.
    bool IsHeld() const { return m_hPort != nullptr; }
    // The device of the port held has gone (hung up, unplugged); from the
    // user-interface thread.
    bool IsDeviceGone() const { return m_hPort != nullptr && m_layer.IsGone(m_hPort); }

    // The timeouts Open applies for a baud rate.
    static SerialTimeouts TimeoutsFor(int baudRate);
    // `saved` changed into the receiver's settings at `baudRate`.
    static SerialSettings ReceiverSettings(const SerialSettings& saved, int baudRate);

    // Read directly by the main dialog: true while the connection is open and
    // the reader is to go on.
    std::atomic<bool> m_bRunning{false};

    // Received bytes waiting for the user-interface thread.
    CByteRing m_ring;

    // Bytes read from the port that never reached the ring, since the port
    // object was made: a chunk that was waiting for room when Close came.
    // Safe to read from any thread.
    std::uint64_t LostBytes() const { return m_nLostBytes.load(std::memory_order_relaxed); }

private:
    // The reader thread's body: 1 after a normal end, 0 when it could not start.
    static unsigned ThreadWatchComm(CGpsPort* pPort);
    // Releases the events, and the port once opened, after a failed Open.
    // Closes the read and write events where present.
    void CloseEvents();
    // Stores a chunk read by the reader in the ring whole, waiting for room
    // while the connection runs. False (the chunk counted as lost) when Close
    // came first.
    bool StoreChunk(const std::uint8_t* data, int n);
    bool Fits(int n) const { return n < CByteRing::kCapacity - m_ring.GetCount(); }
    void ReleaseAfterFailedOpen();

    ISerialLayer& m_layer;
    IPortOwner* m_hOwner;
    unsigned m_nNotifyMsg;
    ISerialLayer::PortHandle m_hPort = nullptr;
    std::u16string m_strPortName;
    ISerialLayer::EventHandle m_ovRead = 0;   // event of the read requests
    ISerialLayer::EventHandle m_ovWrite = 0;  // event of the write requests
    std::thread m_hThread;
    SerialSettings m_dcbSaved;
    int m_nBaudRate = 0;  // the speed last given to Open
    bool m_bXonXoff = true;
    std::atomic<std::uint64_t> m_nLostBytes{0};
};
