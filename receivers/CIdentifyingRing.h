#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "receivers/CReceiverIdentifier.h"

// A receive ring as the sentence pipeline takes from it, with every byte it
// takes also shown to the identifier (for the UBX frames, which the framing
// sees as junk between lines). Ring: anything with GetCount, Peek and
// Consume, such as CByteRing.
template <class Ring>
class CIdentifyingRing {
public:
    CIdentifyingRing(Ring& ring, CReceiverIdentifier& identifier)
        : m_ring(ring), m_identifier(identifier) {}
    int GetCount() const { return m_ring.GetCount(); }
    int Peek(const std::uint8_t*& data, int max) {
        const int n = m_ring.Peek(data, max);
        m_pPeeked = data;
        return n;
    }
    void Consume(int n) {
        // A piece peeked may be taken in several steps.
        m_identifier.OnBytes(std::span(m_pPeeked, static_cast<std::size_t>(n)));
        m_pPeeked += n;
        m_ring.Consume(n);
    }

private:
    Ring& m_ring;
    CReceiverIdentifier& m_identifier;
    const std::uint8_t* m_pPeeked = nullptr;
};
