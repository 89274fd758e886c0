/*
 * Splits the current time with localtime_r, which fills the caller's struct instead of shared
 * static storage.
 */
#include "platform/CLocalTime.h"

#include <ctime>

CLocalTime CLocalTime::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        return {};
    }
    return {local.tm_hour, local.tm_min, local.tm_sec};
}
