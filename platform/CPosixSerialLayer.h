#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/CPortState.h"
#include "serial/ISerialLayer.h"

class CPortTable;

// The serial layer on a POSIX tty. A port is opened O_RDWR | O_NOCTTY |
// O_NONBLOCK and held exclusively (flock, so that another program using the
// same lock cannot open it, and TIOCEXCL, so that no other unprivileged open
// succeeds); a tty another program holds with TIOCEXCL counts as in use, also
// for root, whose open passes the flag by. Settings go through termios and the modem-control
// ioctls; the wait is poll on the tty and on a wake-up descriptor that SetEventMask signals; the
// waiting-byte count is FIONREAD; purge is tcflush; writes give up after the
// write timeout instead of blocking on a receiver that sent XOFF.
class CPosixSerialLayer : public ISerialLayer {
public:
    // Names are resolved through `table`, which must outlive the layer.
    explicit CPosixSerialLayer(const CPortTable& table);

    // The layer of this process, on CPortTable::Global().
    static CPosixSerialLayer& Default();

    // The port table the names are resolved through.
    const CPortTable& Table() const { return m_table; }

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
    bool IsGone(PortHandle port) override;

    // What the last Probe of "COMn" found, nothing when it was not probed or
    // has no entry in the table. Probe and this run on one thread.
    std::optional<CPortState> LastProbe(std::u16string_view portName) const;

    // Opens the tty at `path` exclusively; the descriptor, or -1 with errno
    // set (EBUSY when another program holds it, ENOTTY when it is no tty).
    static int OpenExclusive(const std::string& path);
    // Gives up the exclusive hold OpenExclusive took and closes the descriptor.
    static bool CloseExclusive(int fd);
    // Opens and closes the tty at `path` at once, telling what it is to us.
    static CPortState Examine(const std::string& path);

    // The termios speed constant of a baud rate; false when the system has none.
    static bool BaudToSpeed(int baudRate, unsigned& speed);
    // The baud rate of a termios speed constant, 0 when unknown.
    static int SpeedToBaud(unsigned speed);
    // Every speed a tty can be set to, in baud, slowest first.
    static std::vector<int> Bauds();

private:
    const CPortTable& m_table;
    std::map<int, CPortState> m_probed;  // by COM number
};
