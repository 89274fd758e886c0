#pragma once

#include <string>

// How far apart two receivers' clocks are, from their epochs' time stamps
// ("hhmmss.ss", UTC of the day).

// The seconds of the day of "hhmmss[.ss]"; NaN when it is not one.
double SecondsOfDay(const std::string& time);

// a minus b in seconds, taken the short way round midnight (within half a
// day either way); NaN when either is not a time.
double ClockDifference(const std::string& a, const std::string& b);

// A difference of clocks as a tester reads it: "3 s ahead", "29 min
// behind", "2 h 5 min ahead".
std::string ClockOffsetText(double seconds);
