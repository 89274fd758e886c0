/*
 * Simulates serial ports in memory: the test scripts devices, received chunks and failures, and
 * the code under test calls the layer as if ports were real. Each call of the layer first goes
 * through Fails, which counts it and decides whether it is to fail, and then checks its handle or
 * device. Feed, SignalRxChar and SetEventMask change the state under m_mutex and wake a reader
 * blocked in WaitEvent through m_wake. Received chunks, settings, event mask and written bytes
 * exist once for the whole layer, not per port; only the wake-ups of SetEventMask are kept by
 * port.
 */
#include "support/CScriptedSerialLayer.h"

#include <algorithm>

#include "platform/CPortTable.h"

// Holds no data: the address of the object is the handle, and all state lives in the layer.
class CScriptedSerialLayer::ScriptedPort : public ISerialLayer::Port {};

CScriptedSerialLayer::CScriptedSerialLayer() {
    // A port as a driver typically leaves it: 9600 8N1, no flow control.
    m_settings.BaudRate = 9600;
    m_settings.fBinary = true;
    m_settings.fDtrControl = DtrControl::Enable;
    m_settings.fRtsControl = RtsControl::Enable;
}

// Frees the ports that were never closed, including those whose Close was made to fail.
CScriptedSerialLayer::~CScriptedSerialLayer() {
    for (PortHandle port : m_ports) {
        delete static_cast<ScriptedPort*>(port);
    }
}

void CScriptedSerialLayer::AddDevice(const std::u16string& deviceName) {
    std::lock_guard lock(m_mutex);
    m_devices.insert(deviceName);
}

void CScriptedSerialLayer::SetBusy(const std::u16string& deviceName, bool busy) {
    std::lock_guard lock(m_mutex);
    if (busy) {
        m_busy.insert(deviceName);
    } else {
        m_busy.erase(deviceName);
    }
}

// Not recorded in m_applied, which lists only what came through SetSettings.
void CScriptedSerialLayer::SetDeviceSettings(const SerialSettings& settings) {
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

void CScriptedSerialLayer::Fail(Step step, int nth, int count) {
    std::lock_guard lock(m_mutex);
    // nth becomes the number of calls to let through: the 3rd call means skip 2. Schedules for one
    // step add up in the list instead of replacing each other.
    m_failures[step].push_back(Failure{std::max(0, nth - 1), count});
}

// Clears the schedule but not the call count, so Calls goes on from where it was.
void CScriptedSerialLayer::Succeed(Step step) {
    std::lock_guard lock(m_mutex);
    m_failures.erase(step);
}

// The bytes stay one chunk and are never merged with their neighbours. The lock is released before
// the notification, so the woken reader doesn't run straight into it.
void CScriptedSerialLayer::Feed(const std::vector<std::uint8_t>& bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_chunks.push_back(bytes);
    }
    m_wake.notify_all();
}

void CScriptedSerialLayer::SignalRxChar() {
    {
        std::lock_guard lock(m_mutex);
        ++m_rxSignals;
    }
    m_wake.notify_all();
}

void CScriptedSerialLayer::SetWriteLimit(int limit) {
    std::lock_guard lock(m_mutex);
    m_writeLimit = limit;
}

void CScriptedSerialLayer::SetEndlessRead(bool endless) {
    std::lock_guard lock(m_mutex);
    m_bEndlessRead = endless;
}

// Every schedule of the step sees every call, so their skips run down side by side. With skip 1
// and count 1, the first call lowers skip to 0 and passes, the second fails and lowers count to 0,
// and the third passes again. A count of -1 is never lowered and so fails for good.
bool CScriptedSerialLayer::Fails(Step step) {
    ++m_calls[step];
    const auto it = m_failures.find(step);
    if (it == m_failures.end()) {
        return false;
    }
    bool fail = false;
    for (Failure& f : it->second) {
        if (f.skip > 0) {
            --f.skip;
        } else if (f.count != 0) {
            fail = true;
            if (f.count > 0) {
                --f.count;
            }
        }
    }
    return fail;
}

// Looks the handle up without dereferencing it, so a handle already closed can be refused. Caller
// holds m_mutex.
bool CScriptedSerialLayer::Known(PortHandle port) const {
    return m_ports.count(port) != 0;
}

// Includes the calls that failed, whether by schedule or because of an unknown handle.
int CScriptedSerialLayer::Calls(Step step) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_calls.find(step);
    return it == m_calls.end() ? 0 : it->second;
}

int CScriptedSerialLayer::OpenEvents() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_events.size());
}

int CScriptedSerialLayer::OpenPorts() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_ports.size());
}

bool CScriptedSerialLayer::Waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

unsigned CScriptedSerialLayer::EventMask() const {
    std::lock_guard lock(m_mutex);
    return m_mask;
}

SerialSettings CScriptedSerialLayer::DeviceSettings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::vector<SerialSettings> CScriptedSerialLayer::AppliedSettings() const {
    std::lock_guard lock(m_mutex);
    return m_applied;
}

SerialTimeouts CScriptedSerialLayer::Timeouts() const {
    std::lock_guard lock(m_mutex);
    return m_timeouts;
}

std::vector<unsigned> CScriptedSerialLayer::Purges() const {
    std::lock_guard lock(m_mutex);
    return m_purges;
}

std::pair<int, int> CScriptedSerialLayer::QueueSizes() const {
    std::lock_guard lock(m_mutex);
    return m_queues;
}

std::vector<std::uint8_t> CScriptedSerialLayer::Written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

std::size_t CScriptedSerialLayer::PendingChunks() const {
    std::lock_guard lock(m_mutex);
    return m_chunks.size();
}

std::u16string CScriptedSerialLayer::LastOpened() const {
    std::lock_guard lock(m_mutex);
    return m_lastOpened;
}

ISerialLayer::EventHandle CScriptedSerialLayer::CreateEvent() {
    std::lock_guard lock(m_mutex);
    // 0 is the failure value; real handles count up from 1 and are not reused.
    if (Fails(Step::CreateEvent)) {
        return 0;
    }
    const EventHandle event = m_nextEvent++;
    m_events.insert(event);
    return event;
}

bool CScriptedSerialLayer::CloseEvent(EventHandle event) {
    std::lock_guard lock(m_mutex);
    // Fails stands first in the condition, here and in the other methods, so that a call with a
    // bad handle is counted as well. A refused close leaves the event in OpenEvents.
    if (Fails(Step::CloseEvent) || m_events.count(event) == 0) {
        return false;
    }
    m_events.erase(event);
    return true;
}

ISerialLayer::PortHandle CScriptedSerialLayer::Open(const std::u16string& deviceName) {
    std::lock_guard lock(m_mutex);
    // Noted before the checks, so LastOpened also tells of a failed attempt.
    m_lastOpened = deviceName;
    if (Fails(Step::Open) || m_devices.count(deviceName) == 0 || m_busy.count(deviceName) != 0) {
        return nullptr;
    }
    PortHandle port = new ScriptedPort;
    m_ports.insert(port);
    // A new port starts without a mask and without input: anything fed before Open is dropped, so
    // a test must feed afterwards.
    m_mask = 0;
    m_chunks.clear();
    m_rxSignals = 0;
    return port;
}

bool CScriptedSerialLayer::Close(PortHandle port) {
    std::lock_guard lock(m_mutex);
    // A Close that fails keeps the port open and its handle valid, so the caller can try again.
    if (Fails(Step::Close) || !Known(port)) {
        return false;
    }
    m_ports.erase(port);
    delete static_cast<ScriptedPort*>(port);
    return true;
}

bool CScriptedSerialLayer::Probe(std::u16string_view portName) {
    std::lock_guard lock(m_mutex);
    if (Fails(Step::Probe) || CPortTable::ParsePortName(portName) == 0) {
        return false;
    }
    // Devices are listed with the colon, but a port name may come without it: "COM3" is looked up
    // as "COM3:".
    std::u16string device(portName);
    if (device.back() != u':') {
        device += u':';
    }
    return m_devices.count(device) != 0 && m_busy.count(device) == 0;
}

bool CScriptedSerialLayer::SetEventMask(PortHandle port, unsigned mask) {
    {
        std::lock_guard lock(m_mutex);
        if (Fails(Step::SetEventMask) || !Known(port)) {
            return false;
        }
        m_mask = mask;
        // Like the tty layer's wake-up descriptor, the wake-up stays pending
        // until a wait takes it, so a reader that was about to wait when the
        // mask was cleared returns at once instead of waiting for ever.
        m_wakePending.insert(port);
    }
    m_wake.notify_all();
    return true;
}

// Blocks until this port has a wake-up pending, or until there is input while the mask contains
// kEvRxChar. With a mask of 0, fed bytes alone don't end the wait.
bool CScriptedSerialLayer::WaitEvent(PortHandle port, unsigned& events) {
    std::unique_lock lock(m_mutex);
    events = 0;
    if (Fails(Step::WaitEvent) || !Known(port)) {
        return false;
    }
    // Set under the lock, which wait gives up only when it really blocks, so a test that sees
    // Waiting return true knows the reader is blocked.
    m_waiting = true;
    m_wake.wait(lock, [&] {
        return m_wakePending.count(port) != 0 ||
               ((m_mask & kEvRxChar) != 0 && (!m_chunks.empty() || m_rxSignals > 0));
    });
    m_waiting = false;
    // A pending wake-up goes before input: the call succeeds with events 0, and the chunks and
    // signals remain for the next wait.
    if (m_wakePending.erase(port) != 0) {
    } else {
        events = kEvRxChar;
        // Each signal ends one wait. Chunks are not taken here, so waits keep returning at once
        // until Read or Purge has emptied the queue.
        if (m_rxSignals > 0) {
            --m_rxSignals;
        }
    }
    return true;
}

bool CScriptedSerialLayer::SetupQueues(PortHandle port, int inQueue, int outQueue) {
    std::lock_guard lock(m_mutex);
    if (Fails(Step::SetupQueues) || !Known(port)) {
        return false;
    }
    m_queues = {inQueue, outQueue};
    return true;
}

bool CScriptedSerialLayer::Purge(PortHandle port, unsigned flags) {
    std::lock_guard lock(m_mutex);
    if (Fails(Step::Purge) || !Known(port)) {
        return false;
    }
    m_purges.push_back(flags);
    // Drops the unread chunks only; signals from SignalRxChar stay pending.
    if ((flags & kPurgeRxClear) != 0) {
        m_chunks.clear();
    }
    return true;
}

bool CScriptedSerialLayer::ClearError(PortHandle port, int* inQueue) {
    std::lock_guard lock(m_mutex);
    // Set first, so that a failed call reports an empty queue too.
    if (inQueue != nullptr) {
        *inQueue = 0;
    }
    if (Fails(Step::ClearError) || !Known(port)) {
        return false;
    }
    // Reports the first chunk, not the sum: with chunks of 10 and 5 bytes fed, the answer is 10,
    // which is what one Read can return at most.
    if (inQueue != nullptr && !m_chunks.empty()) {
        *inQueue = static_cast<int>(m_chunks.front().size());
    } else if (inQueue != nullptr && m_bEndlessRead) {
        *inQueue = 4096;
    }
    return true;
}

bool CScriptedSerialLayer::SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) {
    std::lock_guard lock(m_mutex);
    if (Fails(Step::SetTimeouts) || !Known(port)) {
        return false;
    }
    m_timeouts = timeouts;
    return true;
}

bool CScriptedSerialLayer::GetSettings(PortHandle port, SerialSettings& settings) {
    std::lock_guard lock(m_mutex);
    if (Fails(Step::GetSettings) || !Known(port)) {
        return false;
    }
    settings = m_settings;
    return true;
}

bool CScriptedSerialLayer::SetSettings(PortHandle port, const SerialSettings& settings) {
    std::lock_guard lock(m_mutex);
    if (Fails(Step::SetSettings) || !Known(port)) {
        return false;
    }
    // Only accepted settings are recorded, in the order of the calls; a failed call leaves both
    // the list and the current settings alone.
    m_applied.push_back(settings);
    m_settings = settings;
    return true;
}

SerialTransfer CScriptedSerialLayer::Read(PortHandle port, std::uint8_t* buffer, int capacity) {
    std::lock_guard lock(m_mutex);
    if (Fails(Step::Read) || !Known(port)) {
        return {false, 0, 5};  // an I/O error
    }
    // Having nothing to read is a success with 0 bytes, not an error. Fed chunks go before the
    // endless filler.
    if (m_chunks.empty()) {
        if (!m_bEndlessRead) {
            return {true, 0, 0};
        }
        std::fill_n(buffer, capacity, static_cast<std::uint8_t>('x'));
        return {true, capacity, 0};
    }
    std::vector<std::uint8_t>& chunk = m_chunks.front();
    // A Read never crosses a chunk border, and what doesn't fit stays in front: 10 bytes read with
    // capacity 4 come as 4, 4 and 2.
    const std::size_t n = std::min(chunk.size(), static_cast<std::size_t>(capacity));
    std::copy_n(chunk.begin(), n, buffer);
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (chunk.empty()) {
        m_chunks.pop_front();
    }
    return {true, static_cast<int>(n), 0};
}

SerialTransfer CScriptedSerialLayer::Write(PortHandle port, const std::uint8_t* data, int count) {
    std::lock_guard lock(m_mutex);
    if (Fails(Step::Write) || !Known(port)) {
        return {false, 0, 5};
    }
    // A limit below the count gives a short write that still succeeds; only the bytes transferred
    // reach m_written.
    const int n = m_writeLimit < 0 ? count : std::min(count, m_writeLimit);
    m_written.insert(m_written.end(), data, data + n);
    return {true, n, 0};
}

bool CScriptedSerialLayer::StartThread(std::thread& thread, std::function<void()> body) {
    {
        // Held only for the check: the new thread's body may call this layer, whose methods take
        // the same mutex.
        std::lock_guard lock(m_mutex);
        if (Fails(Step::StartThread)) {
            return false;
        }
    }
    return ISerialLayer::StartThread(thread, std::move(body));
}
