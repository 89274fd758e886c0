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
    std::atomic_thread_fence(std::memory_order_release);
}
