/*
 * Opens a pseudo-terminal in raw mode and moves bytes through its master side, which is
 * non-blocking, so that each wait is a poll with a time limit. Send and SendUntil share WriteSome,
 * where 0 means "try again" and -1 a real error.
 */
#include "PtyPair.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One write at the master, waiting up to `timeoutMs` for room; bytes written,
// 0 when there was no room, -1 on an error.
ssize_t WriteSome(int fd, const char* data, std::size_t size, int timeoutMs) {
    pollfd pfd{fd, POLLOUT, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) {
        return 0;
    }
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    }
    return n;
}

}  // namespace

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    m_slavePath = name;
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Programs the tests start get none of the pair: one that kept the master
    // would be the pty's other side, not a holder of its slave.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    termios tio{};
    tcgetattr(m_slave, &tio);
    // Raw mode turns off echo, line editing and newline translation, so binary data passes
    // unchanged.
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
}

PtyPair::~PtyPair() {
    CloseMaster();
    if (m_slave >= 0) {
        close(m_slave);
    }
}

void PtyPair::Send(const std::string& bytes) {
    std::size_t done = 0;
    int idleMs = 0;
    while (done < bytes.size()) {
        const ssize_t n = WriteSome(m_master, bytes.data() + done, bytes.size() - done, 20);
        if (n < 0 || idleMs > 2000) {
            throw std::runtime_error("write to the pty master failed");
        }
        // Counts only time without progress: any byte written sets it back to 0, so a long text
        // may take more than two seconds in all.
        idleMs = n == 0 ? idleMs + 20 : 0;
        done += static_cast<std::size_t>(n);
    }
}

std::size_t PtyPair::SendUntil(const std::string& bytes, const std::atomic<bool>& stop) {
    std::size_t total = 0;
    std::size_t offset = 0;
    while (!stop) {
        const ssize_t n = WriteSome(m_master, bytes.data() + offset, bytes.size() - offset, 20);
        if (n < 0) {
            break;
        }
        // Goes on where a partial write stopped and wraps at the end: of 3 bytes with 2 written,
        // the next write starts at offset 2, then at 0. `bytes` must not be empty.
        offset = (offset + static_cast<std::size_t>(n)) % bytes.size();
        total += static_cast<std::size_t>(n);
    }
    return total;
}

std::string PtyPair::Receive(std::size_t count, int timeoutMs) {
    std::string bytes;
    while (bytes.size() < count) {
        pollfd pfd{m_master, POLLIN, 0};
        // The timeout starts afresh for each read, and a read may bring more than is still needed,
        // so the result can be longer than `count`.
        if (poll(&pfd, 1, timeoutMs) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void PtyPair::CloseMaster() {
    if (m_master >= 0) {
        close(m_master);
        // Makes a second call harmless: the destructor calls this too, and the number may by then
        // belong to another open file.
        m_master = -1;
    }
}
