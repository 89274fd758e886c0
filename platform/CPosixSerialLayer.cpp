#include "platform/CPosixSerialLayer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>

#include "platform/CPortState.h"
#include "platform/CPortTable.h"
#include "platform/CTtyRescue.h"

namespace {

// What GetSettings keeps of the device in SerialSettings::native.
struct NativeState {
    termios tio;
    int modemLines;
    int modemKnown;  // the device has modem lines (a pty has none)
};
static_assert(sizeof(NativeState) <= sizeof(SerialSettings::native));

class PosixPort : public ISerialLayer::Port {
public:
    PosixPort(int tty, int wake) : fd(tty), wakeFd(wake) {}
    const int fd;
    const int wakeFd;  // eventfd: SetEventMask signals it to wake WaitEvent
    std::atomic<unsigned> mask{0};
    std::atomic<std::uint32_t> writeMultiplier{0};
    std::atomic<std::uint32_t> writeConstant{0};
};

constexpr std::uint64_t kWriteFloorMs = 100;

PosixPort* Native(ISerialLayer::PortHandle port) {
    return static_cast<PosixPort*>(port);
}

struct SpeedEntry {
    int baud;
    speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},         {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

// Raw mode: every byte passes unchanged, nothing is echoed or interpreted
// (XON/XOFF apart, which fOutX and fInX decide), the receiver is on and the
// carrier line is ignored.
constexpr tcflag_t kRawClearedInput = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL;
constexpr tcflag_t kRawClearedLocal = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kRawSetControl = CREAD | CLOCAL;

bool IsRaw(const termios& tio) {
    return (tio.c_iflag & kRawClearedInput) == 0 && (tio.c_oflag & OPOST) == 0 &&
           (tio.c_lflag & kRawClearedLocal) == 0 &&
           (tio.c_cflag & kRawSetControl) == kRawSetControl && tio.c_cc[VMIN] == 1 &&
           tio.c_cc[VTIME] == 0;
}

void MakeRaw(termios& tio) {
    tio.c_iflag &= ~kRawClearedInput;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~kRawClearedLocal;
    tio.c_cflag |= kRawSetControl;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
}

void SetFlag(tcflag_t& flags, tcflag_t bit, bool on) {
    if (on) {
        flags |= bit;
    } else {
        flags &= ~bit;
    }
}

bool ReadNative(int fd, NativeState& state) {
    std::memset(&state, 0, sizeof state);
    if (tcgetattr(fd, &state.tio) != 0) {
        return false;
    }
    state.modemKnown = ioctl(fd, TIOCMGET, &state.modemLines) == 0 ? 1 : 0;
    return true;
}

SerialSettings Decode(const NativeState& state) {
    const termios& tio = state.tio;
    SerialSettings s;
    s.BaudRate = CPosixSerialLayer::SpeedToBaud(cfgetospeed(&tio));
    s.fBinary = IsRaw(tio);
    s.fParity = (tio.c_iflag & INPCK) != 0;
    s.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
    s.fOutX = (tio.c_iflag & IXON) != 0;
    s.fInX = (tio.c_iflag & IXOFF) != 0;
    const bool dtr = state.modemKnown != 0 && (state.modemLines & TIOCM_DTR) != 0;
    const bool rts = state.modemKnown != 0 && (state.modemLines & TIOCM_RTS) != 0;
    s.fDtrControl = dtr ? DtrControl::Enable : DtrControl::Disable;
    s.fRtsControl =
        s.fOutxCtsFlow ? RtsControl::Handshake : (rts ? RtsControl::Enable : RtsControl::Disable);
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            s.ByteSize = 5;
            break;
        case CS6:
            s.ByteSize = 6;
            break;
        case CS7:
            s.ByteSize = 7;
            break;
        default:
            s.ByteSize = 8;
            break;
    }
    if ((tio.c_cflag & PARENB) == 0) {
        s.parity = Parity::None;
    } else if ((tio.c_cflag & CMSPAR) != 0) {
        s.parity = (tio.c_cflag & PARODD) != 0 ? Parity::Mark : Parity::Space;
    } else {
        s.parity = (tio.c_cflag & PARODD) != 0 ? Parity::Odd : Parity::Even;
    }
    s.stopBits = (tio.c_cflag & CSTOPB) != 0 ? StopBits::Two : StopBits::One;
    s.XonChar = tio.c_cc[VSTART];
    s.XoffChar = tio.c_cc[VSTOP];
    s.EofChar = tio.c_cc[VEOF];
    static_assert(sizeof state <= sizeof s.native);
    std::memcpy(s.native.data(), &state, sizeof state);
    s.nativeSize = sizeof state;
    return s;
}

// Changes `tio` where `want` differs from what `tio` was read as (`have`), so
// that settings written back unchanged leave the device exactly as it was.
bool Encode(const SerialSettings& want, const SerialSettings& have, termios& tio) {
    if (want.fNull) {
        return false;  // a tty cannot discard received NUL bytes
    }
    if (want.BaudRate != have.BaudRate) {
        unsigned speed = 0;
        if (!CPosixSerialLayer::BaudToSpeed(want.BaudRate, speed) ||
            cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) {
            return false;
        }
    }
    if (want.fBinary && !have.fBinary) {
        MakeRaw(tio);
    }
    if (want.fParity != have.fParity) {
        SetFlag(tio.c_iflag, INPCK, want.fParity);
    }
    if (want.fOutxCtsFlow != have.fOutxCtsFlow) {
        SetFlag(tio.c_cflag, CRTSCTS, want.fOutxCtsFlow);
    }
    if (want.fOutX != have.fOutX) {
        SetFlag(tio.c_iflag, IXON, want.fOutX);
    }
    if (want.fInX != have.fInX) {
        SetFlag(tio.c_iflag, IXOFF, want.fInX);
    }
    if (want.ByteSize != have.ByteSize) {
        tcflag_t size = 0;
        switch (want.ByteSize) {
            case 5:
                size = CS5;
                break;
            case 6:
                size = CS6;
                break;
            case 7:
                size = CS7;
                break;
            case 8:
                size = CS8;
                break;
            default:
                return false;
        }
        tio.c_cflag = (tio.c_cflag & ~CSIZE) | size;
    }
    if (want.parity != have.parity) {
        tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        switch (want.parity) {
            case Parity::None:
                break;
            case Parity::Odd:
                tio.c_cflag |= PARENB | PARODD;
                break;
            case Parity::Even:
                tio.c_cflag |= PARENB;
                break;
            case Parity::Mark:
                tio.c_cflag |= PARENB | CMSPAR | PARODD;
                break;
            case Parity::Space:
                tio.c_cflag |= PARENB | CMSPAR;
                break;
        }
    }
    if (want.stopBits != have.stopBits) {
        SetFlag(tio.c_cflag, CSTOPB, want.stopBits != StopBits::One);
    }
    if (want.XonChar != have.XonChar) {
        tio.c_cc[VSTART] = want.XonChar;
    }
    if (want.XoffChar != have.XoffChar) {
        tio.c_cc[VSTOP] = want.XoffChar;
    }
    if (want.EofChar != have.EofChar) {
        tio.c_cc[VEOF] = want.EofChar;
    }
    return true;
}

// DTR and RTS; devices without modem lines (ptys, some Bluetooth ports) refuse,
// which is not an error of the settings.
void ApplyModemLines(int fd, const SerialSettings& want) {
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    if (want.fDtrControl == DtrControl::Enable) {
        ioctl(fd, TIOCMBIS, &dtr);
    } else if (want.fDtrControl == DtrControl::Disable) {
        ioctl(fd, TIOCMBIC, &dtr);
    }
    if (want.fRtsControl == RtsControl::Enable) {
        ioctl(fd, TIOCMBIS, &rts);
    } else if (want.fRtsControl == RtsControl::Disable) {
        ioctl(fd, TIOCMBIC, &rts);
    }
}

// A tty that has gone away (USB unplugged, pty master closed) answers EIO.
bool DeviceGone(int error) {
    return error == EIO || error == ENODEV || error == ENXIO;
}

}  // namespace

CPosixSerialLayer::CPosixSerialLayer(const CPortTable& table) : m_table(table) {}

CPosixSerialLayer& CPosixSerialLayer::Default() {
    static CPosixSerialLayer layer(CPortTable::Global());
    return layer;
}

bool CPosixSerialLayer::BaudToSpeed(int baudRate, unsigned& speed) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.baud == baudRate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

std::vector<int> CPosixSerialLayer::Bauds() {
    std::vector<int> bauds;
    for (const SpeedEntry& entry : kSpeeds) {
        bauds.push_back(entry.baud);
    }
    return bauds;
}

int CPosixSerialLayer::SpeedToBaud(unsigned speed) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.speed == speed) {
            return entry.baud;
        }
    }
    return 0;
}

namespace {

// The flag is set, and nobody has this side open: a program that held it
// ended without taking it off (killed, crashed), and a pty keeps it for as
// long as its other side is open.
bool ClearLeftExclusive(int fd, const std::string& path) {
    if (ioctl(fd, TIOCNXCL) != 0) {
        return false;
    }
    std::fprintf(stderr, "%s: %s: exclusive flag left by an ended program; cleared\n",
                 program_invocation_short_name, path.c_str());
    return true;
}

}  // namespace

int CPosixSerialLayer::OpenExclusive(const std::string& path) {
    // Only a character device can be a serial port: a link to a regular file
    // (or a FIFO) is never opened read-write.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        errno = ENOTTY;
        return -1;
    }
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int error = 0;
    int heldExclusively = 0;
    if (!isatty(fd)) {
        error = ENOTTY;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else if (ioctl(fd, TIOCGEXCL, &heldExclusively) == 0 && heldExclusively != 0 &&
               CPortState::HeldBesides(path, fd)) {
        // Another program holds the tty exclusively; root's open passes that
        // flag by, so it is looked at here.
        error = EBUSY;
    } else if (heldExclusively != 0 && !ClearLeftExclusive(fd, path)) {
        error = errno;
    } else if (ioctl(fd, TIOCEXCL) != 0) {
        error = errno;
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool CPosixSerialLayer::CloseExclusive(int fd) {
    // OpenExclusive found the exclusive flag clear and set it; it stays on the
    // tty (a pty keeps it while its master is open), so it is taken off again
    // before the last close.
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    // close(2) releases the descriptor even when it reports an error.
    return close(fd) == 0 || errno != EBADF;
}

CPortState CPosixSerialLayer::Examine(const std::string& path) {
    const int fd = OpenExclusive(path);
    if (fd < 0) {
        return CPortState::Of(path, errno);
    }
    CloseExclusive(fd);
    return CPortState::FromError(0);
}

ISerialLayer::EventHandle CPosixSerialLayer::CreateEvent() {
    // Transfers on a tty complete at once, so nothing ever waits on this
    // event; it exists as the request record's own object.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd < 0 ? 0 : static_cast<EventHandle>(fd) + 1;
}

bool CPosixSerialLayer::CloseEvent(EventHandle event) {
    return event != 0 && close(static_cast<int>(event - 1)) == 0;
}

ISerialLayer::PortHandle CPosixSerialLayer::Open(const std::u16string& deviceName) {
    const std::optional<std::string> path = m_table.Lookup(deviceName);
    if (!path) {
        return nullptr;
    }
    const int fd = OpenExclusive(*path);
    if (fd < 0) {
        return nullptr;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        CloseExclusive(fd);
        return nullptr;
    }
    CTtyRescue::Remember(fd);
    return new PosixPort(fd, wake);
}

bool CPosixSerialLayer::Close(PortHandle port) {
    if (port == nullptr) {
        return false;
    }
    PosixPort* p = Native(port);
    // The only close that can fail leaves the descriptor as it was: one that
    // is not open. Then the port stays as it is, for the caller to try again.
    if (fcntl(p->fd, F_GETFD) == -1) {
        return false;
    }
    CTtyRescue::Forget(p->fd);
    if (!CloseExclusive(p->fd)) {
        CTtyRescue::Remember(p->fd);
        return false;
    }
    close(p->wakeFd);
    delete p;
    return true;
}

bool CPosixSerialLayer::Probe(std::u16string_view portName) {
    const int number = CPortTable::ParsePortName(portName);
    const std::optional<std::string> path = m_table.Lookup(portName);
    if (!path) {
        m_probed.erase(number);
        return false;
    }
    const CPortState state = Examine(*path);
    m_probed[number] = state;
    return state.IsFree();
}

std::optional<CPortState> CPosixSerialLayer::LastProbe(std::u16string_view portName) const {
    const auto found = m_probed.find(CPortTable::ParsePortName(portName));
    if (found == m_probed.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool CPosixSerialLayer::SetEventMask(PortHandle port, unsigned mask) {
    PosixPort* p = Native(port);
    p->mask.store(mask);
    const std::uint64_t one = 1;
    return write(p->wakeFd, &one, sizeof one) == static_cast<ssize_t>(sizeof one) ||
           errno == EAGAIN;  // already signalled
}

bool CPosixSerialLayer::WaitEvent(PortHandle port, unsigned& events) {
    PosixPort* p = Native(port);
    events = 0;
    const unsigned mask = p->mask.load();
    pollfd fds[2] = {{p->wakeFd, POLLIN, 0}, {p->fd, 0, 0}};
    if ((mask & kEvRxChar) != 0) {
        fds[1].events = POLLIN;
    }
    if (poll(fds, 2, -1) < 0) {
        return errno == EINTR;
    }
    if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        if (read(p->wakeFd, &count, sizeof count) < 0 && errno != EAGAIN) {
            return false;
        }
        return true;
    }
    const short got = fds[1].revents;
    if ((got & POLLNVAL) != 0) {
        return false;
    }
    if ((got & POLLIN) != 0) {
        int waiting = 0;
        if (ioctl(p->fd, FIONREAD, &waiting) == 0 && waiting > 0) {
            events = kEvRxChar;
            return true;
        }
    }
    // Readable with nothing to read, hung up or in error: the device is gone.
    return (got & (POLLIN | POLLHUP | POLLERR)) == 0;
}

bool CPosixSerialLayer::IsGone(PortHandle port) {
    if (port == nullptr) {
        return false;
    }
    // A tty whose device went away (USB unplugged, the pty's master closed)
    // is hung up: poll tells so at once, with or without bytes waiting.
    pollfd fd{Native(port)->fd, POLLIN, 0};
    while (poll(&fd, 1, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool CPosixSerialLayer::SetupQueues(PortHandle port, int inQueue, int outQueue) {
    // A tty's buffers belong to the kernel and cannot be sized; they are larger
    // than what the program asks for.
    return port != nullptr && inQueue > 0 && outQueue > 0;
}

bool CPosixSerialLayer::Purge(PortHandle port, unsigned flags) {
    PosixPort* p = Native(port);
    const bool rx = (flags & kPurgeRxClear) != 0;
    const bool tx = (flags & kPurgeTxClear) != 0;
    // Transfers never stay pending here, so the abort flags have nothing to do.
    if (!rx && !tx) {
        return true;
    }
    const int queue = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
    // A device that has gone away holds nothing to discard.
    return tcflush(p->fd, queue) == 0 || DeviceGone(errno);
}

bool CPosixSerialLayer::ClearError(PortHandle port, int* inQueue) {
    PosixPort* p = Native(port);
    // A tty keeps no error state that blocks further transfers, so only the
    // count is asked for.
    if (inQueue == nullptr) {
        return true;
    }
    int waiting = 0;
    if (ioctl(p->fd, FIONREAD, &waiting) != 0) {
        *inQueue = 0;
        return false;
    }
    *inQueue = waiting;
    return true;
}

bool CPosixSerialLayer::SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) {
    PosixPort* p = Native(port);
    p->writeMultiplier.store(timeouts.WriteTotalTimeoutMultiplier);
    p->writeConstant.store(timeouts.WriteTotalTimeoutConstant);
    // Reads always return at once with what the tty holds; other read
    // timeouts are not offered.
    return timeouts.ReadIntervalTimeout == UINT32_MAX && timeouts.ReadTotalTimeoutMultiplier == 0 &&
           timeouts.ReadTotalTimeoutConstant == 0;
}

bool CPosixSerialLayer::GetSettings(PortHandle port, SerialSettings& settings) {
    NativeState state;
    if (!ReadNative(Native(port)->fd, state)) {
        return false;
    }
    settings = Decode(state);
    return true;
}

bool CPosixSerialLayer::SetSettings(PortHandle port, const SerialSettings& settings) {
    PosixPort* p = Native(port);
    NativeState base;
    if (settings.nativeSize == sizeof base) {
        std::memcpy(&base, settings.native.data(), sizeof base);
    } else if (!ReadNative(p->fd, base)) {
        return false;
    }
    termios tio = base.tio;
    if (!Encode(settings, Decode(base), tio)) {
        return false;
    }
    if (tcsetattr(p->fd, TCSANOW, &tio) != 0) {
        return false;
    }
    // tcsetattr succeeds when any part was taken; a speed the device cannot
    // run is the part that matters to be sure of.
    termios now;
    if (tcgetattr(p->fd, &now) != 0 || cfgetospeed(&now) != cfgetospeed(&tio)) {
        return false;
    }
    ApplyModemLines(p->fd, settings);
    return true;
}

SerialTransfer CPosixSerialLayer::Read(PortHandle port, std::uint8_t* buffer, int capacity) {
    PosixPort* p = Native(port);
    const ssize_t n = read(p->fd, buffer, static_cast<std::size_t>(capacity));
    if (n >= 0) {
        return {true, static_cast<int>(n), 0};
    }
    if (errno == EAGAIN || errno == EINTR) {
        return {true, 0, 0};
    }
    return {false, 0, errno};
}

SerialTransfer CPosixSerialLayer::Write(PortHandle port, const std::uint8_t* data, int count) {
    using Clock = std::chrono::steady_clock;
    PosixPort* p = Native(port);
    std::uint64_t totalMs =
        static_cast<std::uint64_t>(p->writeMultiplier.load()) * static_cast<unsigned>(count) +
        p->writeConstant.load();
    if (totalMs == 0) {
        // Timeouts of 0 (what the port gets above 19200 baud) would mean
        // waiting for good on a receiver that holds XOFF: the write waits
        // 100 ms plus the bytes' time at the speed in use, 10 bits a byte.
        termios tio{};
        const int baud = tcgetattr(p->fd, &tio) == 0 ? SpeedToBaud(cfgetospeed(&tio)) : 0;
        totalMs = kWriteFloorMs + (static_cast<std::uint64_t>(count) * 10 * 1000 +
                                   static_cast<unsigned>(baud > 0 ? baud : 9600) - 1) /
                                      static_cast<unsigned>(baud > 0 ? baud : 9600);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);

    int done = 0;
    while (done < count) {
        const ssize_t n = write(p->fd, data + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return {false, done, errno};
        }
        // The tty takes nothing now (its buffer is full, or the receiver sent
        // XOFF): wait for room until the timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        const int waitMs = static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX));
        pollfd out = {p->fd, POLLOUT, 0};
        const int ready = poll(&out, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            return {false, done, errno};
        }
    }
    return {true, done, 0};
}
