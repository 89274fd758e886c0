#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

// Fixed-size byte queue between the reader thread (the only producer: GetCount,
// Put) and the user-interface thread (the only consumer: GetCount, Get).
// No lock: each index has one writer, which publishes it with a release store
// after touching the storage; the other side reads it with an acquire load.
// At most kCapacity - 1 bytes are stored: a full ring must not look empty.
class CByteRing {
public:
    static constexpr int kCapacity = 8192;
    static constexpr int kMask = kCapacity - 1;

    CByteRing();
    ~CByteRing();
    CByteRing(const CByteRing&) = delete;
    CByteRing& operator=(const CByteRing&) = delete;

    // Empties the ring and zeroes the storage. Not safe while a producer or a
    // consumer runs on the ring.
    void Reset();

    // Stored bytes, 0..kCapacity - 1. For the consumer a lower bound of what it
    // can take, for the producer an upper bound of what is stored.
    int GetCount() const {
        const std::int32_t put = m_put.load(std::memory_order_acquire);
        const std::int32_t get = m_get.load(std::memory_order_acquire);
        return (put - get + kCapacity) & kMask;
    }

    // False when the ring is full; nothing changes then.
    bool Put(std::uint8_t b) {
        const std::int32_t put = m_put.load(std::memory_order_relaxed);
        const std::int32_t get = m_get.load(std::memory_order_acquire);
        if (((put - get + kCapacity) & kMask) == kCapacity - 1) {
            return false;
        }
        m_data[static_cast<std::size_t>(put)] = b;
        m_put.store((put + 1) & kMask, std::memory_order_release);
        return true;
    }

    // Takes the oldest byte; false when the ring is empty, out left as it was.
    bool Get(std::uint8_t& out) {
        const std::int32_t get = m_get.load(std::memory_order_relaxed);
        const std::int32_t put = m_put.load(std::memory_order_acquire);
        if (put == get) {
            return false;
        }
        out = m_data[static_cast<std::size_t>(get)];
        m_get.store((get + 1) & kMask, std::memory_order_release);
        return true;
    }

    // Bulk forms of Put and Get for the hot paths. Put(data, n) stores all n
    // bytes and returns true, or stores nothing and returns false when they do
    // not all fit. Peek gives the oldest stored bytes that lie in one piece of
    // the storage (at most max), Consume(n) takes n of them.
    bool Put(const std::uint8_t* data, int n);
    int Peek(const std::uint8_t*& data, int max) const;
    void Consume(int n);

private:
    std::array<std::uint8_t, kCapacity> m_data{};
    std::atomic<std::int32_t> m_put{0};
    std::atomic<std::int32_t> m_get{0};
};
