/*
 * Turns time stamps into seconds of the day, subtracts them and puts the result into words. A
 * stamp that cannot be read becomes NaN, which carries through the subtraction and is returned as
 * kNoValue. ClockOffsetText has no such case and expects a real number.
 */
#include "compare/ClockOffset.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ttff/TtffRun.h"  // kNoValue

double SecondsOfDay(const std::string& time) {
    if (time.size() < 6) {
        return kNoValue;
    }
    for (int i = 0; i < 6; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(time[static_cast<std::size_t>(i)]))) {
            return kNoValue;
        }
    }
    auto two = [&time](int at) {
        return (time[static_cast<std::size_t>(at)] - '0') * 10 +
               (time[static_cast<std::size_t>(at) + 1] - '0');
    };
    const int h = two(0);
    const int m = two(2);
    double s = two(4);
    if (time.size() > 6) {
        if (time[6] != '.') {
            return kNoValue;
        }
        char* end = nullptr;
        // Parsing starts at the point, so ".50" gives 0.5; the end check below refuses anything
        // left after the digits.
        const double fraction = std::strtod(time.c_str() + 6, &end);
        if (end != time.c_str() + time.size()) {
            return kNoValue;
        }
        s += fraction;
    }
    if (h > 23 || m > 59 || s >= 61.0) {  // 60: a leap second
        return kNoValue;
    }
    return h * 3600.0 + m * 60.0 + s;
}

double ClockDifference(const std::string& a, const std::string& b) {
    double d = SecondsOfDay(a) - SecondsOfDay(b);
    if (std::isnan(d)) {
        return kNoValue;
    }
    constexpr double kDay = 86400.0;
    // "000001" minus "235959" is 1 - 86399 = -86398, and adding a day gives 2 s ahead.
    if (d > kDay / 2) {
        d -= kDay;
    } else if (d <= -kDay / 2) {
        d += kDay;
    }
    return d;
}

std::string ClockOffsetText(double seconds) {
    const char* way = seconds < 0 ? " behind" : " ahead";
    const long s = std::lround(std::fabs(seconds));
    if (s < 120) {
        return std::to_string(s) + " s" + way;
    }
    // Rounded to the nearest minute: 7530 s gives 7560 / 60 = 126, shown as 2 h 6 min.
    const long minutes = (s + 30) / 60;
    if (minutes < 120) {
        return std::to_string(minutes) + " min" + way;
    }
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min" + way;
}
