#include "serial/CGpsPort.h"

#include <array>
#include <chrono>
#include <limits>

namespace {

// Pause after a failed wait (the device went away, for example), so that the
// reader does not spin until the user closes the port.
constexpr auto kFailedWaitPause = std::chrono::milliseconds(100);

// How often a reader waiting for room in the ring looks again. The ring holds
// 8 ms of a 1 MB/s stream, the tty's buffer more.
constexpr auto kRoomPause = std::chrono::microseconds(500);

}  // namespace

CGpsPort::CGpsPort(IPortOwner* pOwner, unsigned nNotifyMsg, ISerialLayer* pLayer)
    : m_layer(*pLayer), m_hOwner(pOwner), m_nNotifyMsg(nNotifyMsg) {}

// Close ends the reader in every state, so the ring outlives it.
CGpsPort::~CGpsPort() {
    Close();
}

SerialTimeouts CGpsPort::TimeoutsFor(int baudRate) {
    SerialTimeouts timeouts;
    timeouts.ReadIntervalTimeout = std::numeric_limits<std::uint32_t>::max();
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier =
        baudRate > 0 ? static_cast<std::uint32_t>(19200 / baudRate) : 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return timeouts;
}

SerialSettings CGpsPort::ReceiverSettings(const SerialSettings& saved, int baudRate) {
    SerialSettings s = saved;
    s.BaudRate = baudRate;
    s.fBinary = true;
    s.fParity = false;
    s.fOutX = true;
    s.fInX = true;
    s.fNull = false;
    s.fDtrControl = DtrControl::Enable;
    s.fRtsControl = RtsControl::Enable;
    s.XonLim = 100;
    s.XoffLim = 100;
    s.ByteSize = 8;
    s.parity = Parity::None;
    s.stopBits = StopBits::One;
    s.XonChar = 0x11;
    s.XoffChar = 0x13;
    return s;
}

void CGpsPort::CloseEvents() {
    if (m_ovRead != 0) {
        m_layer.CloseEvent(m_ovRead);
        m_ovRead = 0;
    }
    if (m_ovWrite != 0) {
        m_layer.CloseEvent(m_ovWrite);
        m_ovWrite = 0;
    }
}

void CGpsPort::ReleaseAfterFailedOpen() {
    if (m_hPort != nullptr) {
        m_layer.Purge(m_hPort, kPurgeAll);
        m_layer.ClearError(m_hPort);
        m_layer.SetSettings(m_hPort, m_dcbSaved);
        if (m_layer.Close(m_hPort)) {
            m_hPort = nullptr;
        }
    }
    CloseEvents();
}

bool CGpsPort::Open(const std::u16string& portName, int baudRate) {
    if (m_hPort != nullptr) {
        // Still open, or stuck after a failed Close: opening over it would lose
        // the port and its reader.
        return false;
    }
    m_bRunning = false;
    m_dcbSaved = SerialSettings{};
    m_nBaudRate = baudRate;
    m_bXonXoff = true;

    m_ovRead = m_layer.CreateEvent();
    if (m_ovRead == 0) {
        return false;
    }
    m_ovWrite = m_layer.CreateEvent();
    if (m_ovWrite == 0) {
        ReleaseAfterFailedOpen();
        return false;
    }

    m_strPortName = portName + u":";
    m_hPort = m_layer.Open(m_strPortName);
    if (m_hPort == nullptr) {
        ReleaseAfterFailedOpen();
        return false;
    }

    m_layer.SetEventMask(m_hPort, kEvRxChar);
    m_layer.SetupQueues(m_hPort, kQueueSize, kQueueSize);
    m_layer.Purge(m_hPort, kPurgeAll);
    m_layer.ClearError(m_hPort);
    m_layer.SetTimeouts(m_hPort, TimeoutsFor(baudRate));
    m_layer.GetSettings(m_hPort, m_dcbSaved);

    if (!m_layer.SetSettings(m_hPort, ReceiverSettings(m_dcbSaved, baudRate))) {
        ReleaseAfterFailedOpen();
        return false;
    }
    // What came between the first purge and the new settings was read at the
    // speed the port had before (another program's, or the device's default):
    // a receiver at that speed would seem to speak at this one.
    m_layer.Purge(m_hPort, kPurgeRxClear);

    m_bRunning = true;
    m_ring.Reset();
    if (!m_layer.StartThread(m_hThread, [this] { ThreadWatchComm(this); })) {
        Close();
        if (m_hPort != nullptr) {
            // Close failed on a connection that never ran: still hold nothing.
            ReleaseAfterFailedOpen();
        }
        m_bRunning = false;
        return false;
    }
    return true;
}

bool CGpsPort::Close() {
    m_bRunning = false;
    if (m_hPort != nullptr) {
        m_layer.SetEventMask(m_hPort, 0);
    }
    if (m_hThread.joinable()) {
        m_hThread.join();
    }

    if (m_hPort == nullptr || !m_layer.Purge(m_hPort, kPurgeAll)) {
        return false;
    }
    m_layer.ClearError(m_hPort);
    m_layer.SetSettings(m_hPort, m_dcbSaved);

    CloseEvents();

    if (!m_layer.Close(m_hPort)) {
        return false;
    }
    m_hPort = nullptr;
    return true;
}

bool CGpsPort::SetBaudRate(int baudRate) {
    if (m_hPort == nullptr || !m_bRunning) {
        return false;
    }
    m_layer.SetTimeouts(m_hPort, TimeoutsFor(baudRate));
    SerialSettings settings = ReceiverSettings(m_dcbSaved, baudRate);
    settings.fOutX = settings.fInX = m_bXonXoff;
    if (!m_layer.SetSettings(m_hPort, settings)) {
        return false;
    }
    m_nBaudRate = baudRate;  // a Reopen runs at the speed now in use
    return true;
}

bool CGpsPort::SetXonXoff(bool on) {
    if (m_hPort == nullptr || !m_bRunning) {
        return false;
    }
    SerialSettings settings = ReceiverSettings(m_dcbSaved, m_nBaudRate);
    settings.fOutX = settings.fInX = on;
    if (!m_layer.SetSettings(m_hPort, settings)) {
        return false;
    }
    m_bXonXoff = on;
    return true;
}

bool CGpsPort::Reopen() {
    if (m_strPortName.empty()) {
        return false;
    }
    if (m_hPort != nullptr && !Close()) {
        return false;
    }
    // Open sets the name and the speed again: take copies.
    const std::u16string name = PortName();
    const int baudRate = m_nBaudRate;
    return Open(name, baudRate);
}

std::u16string CGpsPort::PortName() const {
    std::u16string name = m_strPortName;
    if (!name.empty() && name.back() == u':') {
        name.pop_back();
    }
    return name;
}

int CGpsPort::Write(const std::uint8_t* data, int count) {
    if (m_hPort == nullptr || data == nullptr || count <= 0) {
        return 0;
    }
    const SerialTransfer result = m_layer.Write(m_hPort, data, count);
    if (!result.ok && result.error != kErrorIoPending && result.error != kErrorIoIncomplete) {
        m_layer.ClearError(m_hPort);
    }
    return result.count;
}

int CGpsPort::Read(std::uint8_t* buffer, int capacity) {
    if (m_hPort == nullptr || buffer == nullptr || capacity <= 0) {
        return 0;
    }
    int waiting = 0;
    if (!m_layer.ClearError(m_hPort, &waiting) || waiting == 0) {
        return 0;
    }
    const SerialTransfer result = m_layer.Read(m_hPort, buffer, capacity);
    if (!result.ok && result.error != kErrorIoPending && result.error != kErrorIoIncomplete) {
        m_layer.ClearError(m_hPort);
    }
    return result.count;
}

bool CGpsPort::StoreChunk(const std::uint8_t* data, int n) {
    // A chunk is stored whole, so no Put below can fail. When it does not fit,
    // the window is told to take out what the ring holds, and the chunk waits
    // for room: meanwhile the bytes that follow wait in the tty, whose buffer
    // and flow control hold the receiver back.
    if (!Fits(n)) {
        if (m_hOwner != nullptr) {
            m_hOwner->PostNotify(m_nNotifyMsg);
        }
        while (!Fits(n)) {
            if (!m_bRunning) {
                m_nLostBytes.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
                return false;
            }
            std::this_thread::sleep_for(kRoomPause);
        }
    }
    m_ring.Put(data, n);
    return true;
}

unsigned CGpsPort::ThreadWatchComm(CGpsPort* pPort) {
    ISerialLayer& layer = pPort->m_layer;
    ISerialLayer::PortHandle port = pPort->m_hPort;

    if (!layer.SetEventMask(port, kEvRxChar)) {
        if (pPort->m_hOwner != nullptr) {
            pPort->m_hOwner->PostReaderError(u"Error while creating ThreadWatchComm, " +
                                             pPort->m_strPortName);
        }
        return 0;
    }

    std::array<std::uint8_t, kChunkSize> chunk{};
    while (pPort->m_bRunning) {
        unsigned events = 0;
        if (!layer.WaitEvent(port, events)) {
            std::this_thread::sleep_for(kFailedWaitPause);
            continue;
        }
        if ((events & kEvRxChar) == 0) {
            continue;
        }
        // Also stops when Close is waiting, so that a sender that never pauses
        // cannot keep the reader here.
        while (pPort->m_bRunning) {
            const int n = pPort->Read(chunk.data(), kChunkSize);
            if (n <= 0) {
                break;
            }
            if (!pPort->StoreChunk(chunk.data(), n)) {
                break;
            }
        }
        if (pPort->m_hOwner != nullptr) {
            pPort->m_hOwner->PostNotify(pPort->m_nNotifyMsg);
        }
    }
    return 1;
}
