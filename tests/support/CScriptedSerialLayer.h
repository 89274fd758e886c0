#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "serial/ISerialLayer.h"

// A serial layer without hardware, for tests: devices are names, received bytes
// are chunks the test feeds, and any step can be made to fail on demand, so
// that every failure path of the code above it can be driven.
//
// Safe to use from the test thread while a reader thread runs on it.
class CScriptedSerialLayer : public ISerialLayer {
public:
    // The steps that can be made to fail.
    enum class Step {
        CreateEvent,
        CloseEvent,
        Open,
        Close,
        Probe,
        SetEventMask,
        WaitEvent,
        SetupQueues,
        Purge,
        ClearError,
        SetTimeouts,
        GetSettings,
        SetSettings,
        Read,
        Write,
        StartThread,
    };

    CScriptedSerialLayer();
    ~CScriptedSerialLayer() override;

    // --- the script ---

    // A device that Open and Probe accept, by its name with the colon ("COM3:").
    void AddDevice(const std::u16string& deviceName);
    // A device in use by another program: Open and Probe refuse it.
    void SetBusy(const std::u16string& deviceName, bool busy);
    // The settings the devices have before anything is applied.
    void SetDeviceSettings(const SerialSettings& settings);

    // The `nth` call of `step` from now on (1 = the next one) fails; with
    // `count` -1 that call and every later one fails, otherwise `count` calls.
    void Fail(Step step, int nth = 1, int count = 1);
    // Removes every failure scheduled for `step`.
    void Succeed(Step step);

    // The open port receives `bytes`: a Read returns them as one chunk (up to
    // its capacity), and a waiting WaitEvent returns with kEvRxChar.
    void Feed(const std::vector<std::uint8_t>& bytes);
    // Wakes a waiting WaitEvent with kEvRxChar without any bytes to read.
    void SignalRxChar();
    // Writes of the open port transfer at most `limit` bytes (-1: all).
    void SetWriteLimit(int limit);
    // While set, a Read with nothing fed fills its whole buffer with 'x': a
    // receiver that never pauses.
    void SetEndlessRead(bool endless);

    // --- what happened ---

    int Calls(Step step) const;
    int OpenEvents() const;  // events created and not closed
    int OpenPorts() const;   // ports opened and not closed
    bool Waiting() const;    // a WaitEvent is blocked right now
    unsigned EventMask() const;
    SerialSettings DeviceSettings() const;  // current settings of the devices
    std::vector<SerialSettings> AppliedSettings() const;
    SerialTimeouts Timeouts() const;
    std::vector<unsigned> Purges() const;
    std::pair<int, int> QueueSizes() const;
    std::vector<std::uint8_t> Written() const;
    std::size_t PendingChunks() const;  // fed and not read yet
    std::u16string LastOpened() const;

    // --- ISerialLayer ---
    EventHandle CreateEvent() override;
    bool CloseEvent(EventHandle event) override;
    PortHandle Open(const std::u16string& deviceName) override;
    bool Close(PortHandle port) override;
    bool Probe(std::u16string_view portName) override;
    bool SetEventMask(PortHandle port, unsigned mask) override;
    bool WaitEvent(PortHandle port, unsigned& events) override;
    bool SetupQueues(PortHandle port, int inQueue, int outQueue) override;
    bool Purge(PortHandle port, unsigned flags) override;
    bool ClearError(PortHandle port, int* inQueue = nullptr) override;
    bool SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override;
    bool GetSettings(PortHandle port, SerialSettings& settings) override;
    bool SetSettings(PortHandle port, const SerialSettings& settings) override;
    SerialTransfer Read(PortHandle port, std::uint8_t* buffer, int capacity) override;
    SerialTransfer Write(PortHandle port, const std::uint8_t* data, int count) override;
    bool StartThread(std::thread& thread, std::function<void()> body) override;

private:
    class ScriptedPort;
    struct Failure {
        int skip = 0;   // calls to let through first
        int count = 0;  // calls to fail then; -1 for all
    };

    // Counts the call and tells whether it is to fail. Caller holds m_mutex.
    bool Fails(Step step);
    bool Known(PortHandle port) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<std::u16string> m_devices;
    std::set<std::u16string> m_busy;
    std::map<Step, int> m_calls;
    std::map<Step, std::vector<Failure>> m_failures;
    std::set<EventHandle> m_events;
    EventHandle m_nextEvent = 1;
    std::set<PortHandle> m_ports;
    SerialSettings m_settings;
    std::vector<SerialSettings> m_applied;
    SerialTimeouts m_timeouts;
    std::vector<unsigned> m_purges;
    std::pair<int, int> m_queues{0, 0};
    std::vector<std::uint8_t> m_written;
    int m_writeLimit = -1;
    bool m_bEndlessRead = false;
    std::deque<std::vector<std::uint8_t>> m_chunks;
    int m_rxSignals = 0;
    unsigned m_mask = 0;
    // The ports whose mask changed since their reader last waited: each
    // port's wake-up is its own, so that with two ports open the reader of
    // one never takes the other's (its Close would wait for ever).
    std::set<PortHandle> m_wakePending;
    bool m_waiting = false;
    std::u16string m_lastOpened;
};
