#include "serial/CByteRing.h"

CByteRing::CByteRing() { Reset(); }

CByteRing::~CByteRing() { Reset(); }

void CByteRing::Reset() {
    m_data.fill(0);
    m_put.store(0, std::memory_order_relaxed);
    m_get.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

int CByteRing::GetCount() const {
    const std::int32_t put = m_put.load(std::memory_order_acquire);
    const std::int32_t get = m_get.load(std::memory_order_acquire);
    return (put - get + kCapacity) & kMask;
}

bool CByteRing::Put(std::uint8_t b) {
    const std::int32_t put = m_put.load(std::memory_order_relaxed);
    const std::int32_t get = m_get.load(std::memory_order_acquire);
    if (((put - get + kCapacity) & kMask) == kCapacity - 1) {
        return false;
    }
    m_data[static_cast<std::size_t>(put)] = b;
    m_put.store((put + 1) & kMask, std::memory_order_release);
    return true;
}

bool CByteRing::Get(std::uint8_t& out) {
    const std::int32_t get = m_get.load(std::memory_order_relaxed);
    const std::int32_t put = m_put.load(std::memory_order_acquire);
    if (put == get) {
        return false;
    }
    out = m_data[static_cast<std::size_t>(get)];
    m_get.store((get + 1) & kMask, std::memory_order_release);
    return true;
}
