#pragma once

#include <cstdint>
#include <string_view>

// A UTC calendar time, converted to and from seconds since 1970-01-01 without
// the C library's time zone.
struct UtcTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    static UtcTime FromUnix(std::int64_t seconds);
    std::int64_t ToUnix() const;

    // "YYYY-MM-DDTHH:MM:SS" (a trailing "Z" is accepted); false when the text
    // is not such a time or a field is out of range.
    static bool Parse(std::string_view text, UtcTime& out);
};
