#pragma once

#include <cstdint>

// A small, fixed pseudo-random sequence, so that generated test inputs are the
// same on every run.
struct XorShift {
    std::uint64_t state;
    std::uint64_t operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};
