#pragma once

#include <cstdint>

// The simulator's own random numbers (xoshiro256**, seeded through
// splitmix64), so that one seed gives the same stream on every machine and
// standard library: the standard distributions are not portable.
class CSimRandom {
public:
    explicit CSimRandom(std::uint64_t seed);

    std::uint64_t Next();
    double Uniform();                      // [0, 1)
    double Uniform(double lo, double hi);  // [lo, hi)
    int Range(int lo, int hi);             // lo..hi, both included
    double Normal();                       // mean 0, standard deviation 1 (approximately)
    bool Chance(double p);                 // true with probability p

private:
    std::uint64_t m_s[4];
};
