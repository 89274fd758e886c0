#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

// The serial operations CGpsPort is built on, in place of the handheld's serial
// driver. The program's layer is platform/CPosixSerialLayer (termios, the real
// devices); the tests have tests/support/CScriptedSerialLayer, in which any
// step can be made to fail.
//
// Calls on one open port come from two threads: the reader thread (SetEventMask
// with kEvRxChar, WaitEvent, ClearError with a count, Read) and the user-interface
// thread (everything else, among it Write and SetEventMask with 0, which wakes a
// waiting reader). An implementation allows exactly that overlap.

// Event mask bits.
constexpr unsigned kEvRxChar = 0x0001;  // a character was received

// Purge flags.
constexpr unsigned kPurgeTxAbort = 0x0001;
constexpr unsigned kPurgeRxAbort = 0x0002;
constexpr unsigned kPurgeTxClear = 0x0004;
constexpr unsigned kPurgeRxClear = 0x0008;
constexpr unsigned kPurgeAll = kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;

// Error codes of a transfer that has not finished yet; the port's error state is
// not cleared for them.
constexpr int kErrorIoIncomplete = 996;
constexpr int kErrorIoPending = 997;

enum class DtrControl : std::uint8_t { Disable, Enable, Handshake };
enum class RtsControl : std::uint8_t { Disable, Enable, Handshake, Toggle };
enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, OneAndHalf, Two };

// A port's settings. GetSettings fills every field; SetSettings applies them.
// Fields a device has no equivalent for are carried unchanged. Settings read
// with GetSettings and written back unchanged restore the device exactly: the
// layer keeps its own copy of the device's state in `native`.
struct SerialSettings {
    int BaudRate = 0;
    bool fBinary = false;  // bytes pass through unchanged (raw mode)
    bool fParity = false;  // parity checking of received bytes
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    DtrControl fDtrControl = DtrControl::Disable;
    bool fDsrSensitivity = false;
    bool fTXContinueOnXoff = false;
    bool fOutX = false;  // XON/XOFF on output: the receiver's DC3 stops our sending
    bool fInX = false;   // XON/XOFF on input: we send DC3/DC1 as our buffer fills/drains
    bool fErrorChar = false;
    bool fNull = false;  // discard received bytes of value 0
    RtsControl fRtsControl = RtsControl::Disable;
    bool fAbortOnError = false;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    std::uint8_t XonChar = 0x11;
    std::uint8_t XoffChar = 0x13;
    std::uint8_t ErrorChar = 0;
    std::uint8_t EofChar = 0;
    std::uint8_t EvtChar = 0;

    // The layer's own record of the device state these settings were read from
    // (for termios: the whole termios structure and the modem lines). Zero size
    // when the settings were not read from a device.
    std::array<std::uint8_t, 160> native{};
    std::uint32_t nativeSize = 0;
};

// Timeouts in milliseconds.
struct SerialTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;  // per byte
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// Outcome of Read or Write: ok false means failure, with an error code.
struct SerialTransfer {
    bool ok = false;
    int count = 0;  // bytes transferred, also on failure
    int error = 0;  // valid when ok is false
};

class ISerialLayer {
public:
    // An open port, owned by the layer that opened it.
    class Port {
    public:
        virtual ~Port() = default;
    };
    using PortHandle = Port*;
    // An event object of a request record; nonzero when present.
    using EventHandle = std::uintptr_t;

    virtual ~ISerialLayer() = default;

    // A manual-reset event, not signalled. Returns 0 on failure.
    virtual EventHandle CreateEvent() = 0;
    virtual bool CloseEvent(EventHandle event) = 0;

    // Opens the device "COMn:" for reading and writing, exclusively (a port in
    // use by another program cannot be opened). nullptr on failure.
    virtual PortHandle Open(const std::u16string& deviceName) = 0;
    // Releases the port. On false the port stays held and valid.
    virtual bool Close(PortHandle port) = 0;

    // True when "COMn" (or "COMn:") names a device that can be opened
    // exclusively right now; opens and closes it at once.
    virtual bool Probe(std::u16string_view portName) = 0;

    // Sets the events WaitEvent waits for. Setting 0 makes a waiting WaitEvent
    // return at once with no events.
    virtual bool SetEventMask(PortHandle port, unsigned mask) = 0;
    // Blocks until an event of the mask occurs or the mask is changed; stores
    // the events that fired in `events` (0 when woken by a mask change).
    // False when the wait failed (for example the device went away).
    virtual bool WaitEvent(PortHandle port, unsigned& events) = 0;

    virtual bool SetupQueues(PortHandle port, int inQueue, int outQueue) = 0;
    virtual bool Purge(PortHandle port, unsigned flags) = 0;
    // Clears the port's error state; when `inQueue` is given, stores the number
    // of received bytes waiting there.
    virtual bool ClearError(PortHandle port, int* inQueue = nullptr) = 0;
    virtual bool SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) = 0;
    virtual bool GetSettings(PortHandle port, SerialSettings& settings) = 0;
    virtual bool SetSettings(PortHandle port, const SerialSettings& settings) = 0;

    // Returns at once with what the device holds, up to `capacity` bytes.
    virtual SerialTransfer Read(PortHandle port, std::uint8_t* buffer, int capacity) = 0;
    // Gives up after the write timeout; ok with a short count then.
    virtual SerialTransfer Write(PortHandle port, const std::uint8_t* data, int count) = 0;

    // Starts `body` on a new thread into `thread`; false when no thread could
    // be started.
    virtual bool StartThread(std::thread& thread, std::function<void()> body);

    // True when the open port's device has gone (hung up, unplugged): it
    // will never deliver a byte again. Asked from the user-interface thread
    // without waiting. A layer that cannot tell says false.
    virtual bool IsGone(PortHandle /*port*/) { return false; }
};

inline bool ISerialLayer::StartThread(std::thread& thread, std::function<void()> body) {
    try {
        thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
