#pragma once

#include <cstdint>
#include <string>

// Calendar arithmetic of the UBX messages, in milliseconds since 1970-01-01
// UTC, and GPS time to UTC.

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day);
// The date of a day since 1970-01-01.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// GPS week and ms of the week as ms since 1970 in GPS time (no leap seconds).
std::int64_t GpsTimeMs(int week, std::int64_t towMs);

// GPS time minus UTC, in seconds, at a moment given in GPS time: the leap
// seconds announced so far (18 since 2017).
int GpsLeapSeconds(std::int64_t gpsMs);

// "hhmmss.ss" of a UTC moment, as NMEA writes the time of day.
std::string NmeaTimeOfDay(std::int64_t utcMs);
// "2024-06-01T12:00:00.250Z".
std::string IsoTime(std::int64_t utcMs);
