/*
 * Opens the descriptor the simulator writes to and reads from, whether a pseudo-terminal, a
 * device, a file or the standard streams, and moves bytes through it. Both open calls begin with
 * Close, so one object can be opened again, and the flags they set steer the rest: m_bOwned
 * decides whether Close closes the output, m_bDropWhenFull whether Write loses or reports what
 * cannot be written. After a failed open the port stays closed and the error text holds the
 * reason. The speed functions at the end translate between termios constants and numbers of baud.
 */
#include "sim/CSimPort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Reads errno, so it must be called before a close or another system call can change it.
std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool MakeRaw(int fd, struct termios* saved) {
    struct termios tty {};
    if (tcgetattr(fd, &tty) != 0) {
        return false;
    }
    // Copied out before cfmakeraw alters the settings, so that Close can put the old ones back.
    if (saved != nullptr) {
        *saved = tty;
    }
    cfmakeraw(&tty);
    return tcsetattr(fd, TCSANOW, &tty) == 0;
}

}  // namespace

CSimPort::~CSimPort() {
    Close();
}

bool CSimPort::OpenPty(std::string& error) {
    Close();
    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        error = Reason("cannot open a pseudo-terminal");
        return false;
    }
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        error = Reason("cannot set up the pseudo-terminal");
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = Reason("cannot open the pseudo-terminal's slave side");
        ::close(master);
        return false;
    }
    // Without raw mode the slave would echo our own sentences back to us as
    // if the monitor had sent them, and turn CR LF into something else.
    if (!MakeRaw(slave, nullptr) || fcntl(master, F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(master, F_SETFD, FD_CLOEXEC) != 0) {
        error = Reason("cannot set up the pseudo-terminal");
        ::close(slave);
        ::close(master);
        return false;
    }
    // The members are set only once every step has worked; the failures above close their own
    // descriptors.
    m_out = m_in = master;
    m_slave = slave;
    m_bOwned = true;
    m_bDropWhenFull = true;
    m_slavePath = name;
    return true;
}

bool CSimPort::OpenPath(const std::string& path, std::string& error) {
    Close();
    if (path == "-") {
        m_out = STDOUT_FILENO;
        m_in = STDIN_FILENO;
        return true;
    }
    // O_NONBLOCK keeps the open of a serial device from waiting for its carrier. There is no
    // O_CREAT here, so a missing path falls to the second open, which creates a file and also
    // serves one that may be written but not read (EACCES).
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == EISDIR || errno == EACCES)) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        error = Reason(("cannot open " + path).c_str());
        return false;
    }
    m_out = fd;
    m_bOwned = true;
    // Only a terminal gets an input: for a file or pipe m_in stays -1 and no commands are read.
    if (isatty(fd)) {
        m_bRestoreTty = MakeRaw(fd, &m_savedTty);
        m_in = fd;
        m_bDropWhenFull = true;
    } else {
        // A file or a pipe: take every byte, waiting when it is full.
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) {
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return true;
}

void CSimPort::Close() {
    // The settings go back while the descriptor is still open. For "-" m_bOwned is false, so the
    // standard streams are left open.
    if (m_bOwned && m_out >= 0) {
        if (m_bRestoreTty) {
            tcsetattr(m_out, TCSANOW, &m_savedTty);
        }
        ::close(m_out);
    }
    if (m_slave >= 0) {
        ::close(m_slave);
    }
    m_out = m_in = m_slave = -1;
    m_bOwned = m_bDropWhenFull = m_bRestoreTty = false;
    m_slavePath.clear();
}

bool CSimPort::Write(std::string_view bytes) {
    while (!bytes.empty() && m_out >= 0) {
        // A write may take only a part: if 100 of 300 bytes go, the view shrinks to the other 200
        // and the loop tries again.
        const ssize_t n = ::write(m_out, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (m_bDropWhenFull) {
            return true;  // full (EAGAIN) or nobody there (EIO): the rest is lost
        }
        return false;
    }
    return m_out >= 0;
}

std::string CSimPort::ReadAvailable() {
    if (m_in < 0) {
        return {};
    }
    char buffer[1024];
    // One read of at most 1024 bytes; the rest waits for the next call. Standard input is not made
    // non-blocking, so poll it before calling this.
    const ssize_t n = ::read(m_in, buffer, sizeof buffer);
    if (n > 0) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        m_in = -1;  // the input has ended (or failed for good); the output goes on
    }
    return {};
}

namespace {

struct SpeedEntry {
    speed_t speed;
    int baud;
};

constexpr SpeedEntry kSpeeds[] = {
        {B50, 50},         {B75, 75},         {B110, 110},         {B134, 134},
        {B150, 150},       {B200, 200},       {B300, 300},         {B600, 600},
        {B1200, 1200},     {B1800, 1800},     {B2400, 2400},       {B4800, 4800},
        {B9600, 9600},     {B19200, 19200},   {B38400, 38400},     {B57600, 57600},
        {B115200, 115200}, {B230400, 230400}, {B460800, 460800},   {B500000, 500000},
        {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
        {B3500000, 3500000}, {B4000000, 4000000},
};

}  // namespace

speed_t CSimPort::SpeedOf(int baud) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.baud == baud) {
            return e.speed;
        }
    }
    return B0;
}

int CSimPort::BaudOf(speed_t speed) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.speed == speed) {
            return e.baud;
        }
    }
    return 0;
}

int CSimPort::TerminalBaud() const {
    // The settings belong to the terminal, not to a descriptor, so our own hold on the slave shows
    // what the monitor set through its descriptor.
    const int fd = m_slave >= 0 ? m_slave : m_out;
    struct termios tty {};
    if (fd < 0 || !isatty(fd) || tcgetattr(fd, &tty) != 0) {
        return 0;
    }
    return BaudOf(cfgetospeed(&tty));
}
