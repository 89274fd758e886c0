#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A pseudo-terminal pair for tests: the master side plays the receiver, the
// slave side is the device the program opens by its path.
class PtyPair {
public:
    PtyPair() {
        char name[128] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0) {
            m_path = name;
        }
    }
    ~PtyPair() {
        CloseMaster();
        CloseSlave();
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && !m_path.empty(); }
    int Master() const { return m_master; }
    // The test's own descriptor of the slave: to look at its termios.
    int Slave() const { return m_slave; }
    const std::string& Path() const { return m_path; }

    void CloseMaster() {
        if (m_master >= 0) {
            close(m_master);
            m_master = -1;
        }
    }
    void CloseSlave() {
        if (m_slave >= 0) {
            close(m_slave);
            m_slave = -1;
        }
    }

    bool WriteMaster(const std::uint8_t* data, std::size_t size) const {
        while (size > 0) {
            const ssize_t n = write(m_master, data, size);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN) {
                    pollfd out = {m_master, POLLOUT, 0};
                    poll(&out, 1, 100);
                    continue;
                }
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool WriteMaster(const std::string& text) const {
        return WriteMaster(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    // Reads what the program sent until `size` bytes came or `timeout` passed.
    std::string ReadMaster(std::size_t size, std::chrono::milliseconds timeout) const {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd in = {m_master, POLLIN, 0};
            if (poll(&in, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char buf[256];
            const ssize_t n = read(m_master, buf, std::min(sizeof buf, size - got.size()));
            if (n <= 0) {
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

    termios SlaveTermios() const {
        termios t{};
        tcgetattr(m_slave, &t);
        return t;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// Two termios structures equal in every part a tty keeps.
inline bool SameTermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// Descriptors this process has open now.
inline int OpenDescriptorCount() {
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

// A descriptor of this process on the same device as `fd`, other than `fd`
// itself (the one a port object opened on a pty's slave); -1 when none.
inline int OtherDescriptorOnTheDevice(int fd) {
    struct stat device {};
    if (fstat(fd, &device) != 0) {
        return -1;
    }
    for (int other = 0; other < 4096; ++other) {
        struct stat st {};
        if (other != fd && fstat(other, &st) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == device.st_rdev) {
            return other;
        }
    }
    return -1;
}
