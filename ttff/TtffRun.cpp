/*
 * Converts between names and the reset and result enumerations.
 */
#include "ttff/TtffRun.h"

#include <array>
#include <cctype>

namespace {

// The index is cast straight to ResetKind, so the order here must match the enumerators' values.
constexpr std::array<const char*, 4> kResetNames = {"Hot", "Warm", "Cold", "Factory"};

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char may hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseResetKind(std::string_view text, ResetKind& kind) {
    for (std::size_t i = 0; i < kResetNames.size(); ++i) {
        if (SameLetters(text, kResetNames[i])) {
            kind = static_cast<ResetKind>(i);
            return true;
        }
    }
    // `kind` keeps its former value when no name matches.
    return false;
}

const char* RunResultName(RunResult result) {
    switch (result) {
        case RunResult::Fixed:
            return "fixed";
        case RunResult::Timeout:
            return "timeout";
        case RunResult::Failed:
            return "failed";
        case RunResult::Stopped:
            return "stopped";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}
