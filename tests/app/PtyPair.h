#pragma once

#include <atomic>
#include <cstddef>
#include <string>

// A pseudo-terminal pair: the test is the receiver at the master side, the
// program opens the slave path. The test keeps a slave descriptor open so
// that the pair stays usable while the program has the slave closed.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    int Slave() const { return m_slave; }

    // Writes all of `bytes` at the master (the receiver sends them); throws
    // when they cannot be written within two seconds.
    void Send(const std::string& bytes);
    // Writes `bytes` again and again until `stop` is set (a receiver that
    // keeps sending, from a thread of its own); returns the bytes written.
    std::size_t SendUntil(const std::string& bytes, const std::atomic<bool>& stop);
    // Reads at the master what the program sent, until `count` bytes arrived
    // or `timeoutMs` passed.
    std::string Receive(std::size_t count, int timeoutMs = 2000);
    // The receiver goes away: the master side is closed.
    void CloseMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};
