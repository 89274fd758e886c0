/*
 * Bulk side of the ring: a block is copied in around the end of the storage, while reading hands
 * out a pointer into it, so content that wraps takes two rounds of Peek and Consume.
 */
#include "serial/CByteRing.h"

CByteRing::CByteRing() {
    Reset();
}

CByteRing::~CByteRing() {
    Reset();
}

void CByteRing::Reset() {
    m_data.fill(0);
    m_put.store(0, std::memory_order_relaxed);
    m_get.store(0, std::memory_order_relaxed);
}

bool CByteRing::Put(const std::uint8_t* data, int n) {
    const std::int32_t put = m_put.load(std::memory_order_relaxed);
    const std::int32_t get = m_get.load(std::memory_order_acquire);
    // With put 10 and get 8190 this gives 12 stored bytes.
    const int count = (put - get + kCapacity) & kMask;
    if (n < 0 || n > kCapacity - 1 - count) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    // With put 8190 and n 5, two bytes go to the end and three to the start.
    const int first = n < kCapacity - put ? n : kCapacity - put;
    std::memcpy(m_data.data() + put, data, static_cast<std::size_t>(first));
    if (n > first) {
        std::memcpy(m_data.data(), data + first, static_cast<std::size_t>(n - first));
    }
    m_put.store((put + n) & kMask, std::memory_order_release);
    return true;
}

int CByteRing::Peek(const std::uint8_t*& data, int max) const {
    const std::int32_t get = m_get.load(std::memory_order_relaxed);
    const std::int32_t put = m_put.load(std::memory_order_acquire);
    const int count = (put - get + kCapacity) & kMask;
    const int contiguous = count < kCapacity - get ? count : kCapacity - get;
    data = m_data.data() + get;
    return max < contiguous ? (max > 0 ? max : 0) : contiguous;
}

// n must not exceed what Peek returned; the producer may overwrite those bytes afterwards.
void CByteRing::Consume(int n) {
    const std::int32_t get = m_get.load(std::memory_order_relaxed);
    m_get.store((get + n) & kMask, std::memory_order_release);
}
