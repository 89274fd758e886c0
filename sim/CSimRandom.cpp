/*
 * Turns one 64-bit seed into a repeatable stream. The other draws all go through Next, so adding,
 * dropping or reordering a draw shifts every later value.
 */
#include "sim/CSimRandom.h"

namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

CSimRandom::CSimRandom(std::uint64_t seed) {
    for (auto& s : m_s) {
        s = SplitMix(seed);
    }
}

std::uint64_t CSimRandom::Next() {
    const std::uint64_t result = Rotl(m_s[1] * 5, 7) * 9;
    // Taken before m_s[1] changes; the order of these steps fixes the stream.
    const std::uint64_t t = m_s[1] << 17;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = Rotl(m_s[3], 45);
    return result;
}

double CSimRandom::Uniform() {
    // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53.
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double CSimRandom::Uniform(double lo, double hi) {
    return lo + (hi - lo) * Uniform();
}

int CSimRandom::Range(int lo, int hi) {
    if (hi <= lo) {
        return lo;
    }
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<int>(Next() % span);
}

double CSimRandom::Normal() {
    // Irwin-Hall: the sum of twelve uniforms minus six. Pure arithmetic, so
    // the result does not depend on the maths library.
    double sum = 0.0;
    for (int i = 0; i < 12; ++i) {
        sum += Uniform();
    }
    return sum - 6.0;
}

// With p of 0 or less no draw is used up; with 1 or more the answer is always true.
bool CSimRandom::Chance(double p) {
    return p > 0.0 && Uniform() < p;
}
