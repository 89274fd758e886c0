#pragma once

// The local wall-clock time of day, as the C library knows it.
class CLocalTime {
public:
    CLocalTime() = default;
    CLocalTime(int hour, int minute, int second)
        : m_nHour(hour), m_nMinute(minute), m_nSecond(second) {}

    // The time now, in the local time zone; all zero when the C library
    // cannot tell it.
    static CLocalTime Now();

    int Hour() const { return m_nHour; }      // 0 to 23
    int Minute() const { return m_nMinute; }  // 0 to 59
    int Second() const { return m_nSecond; }  // 0 to 60 (a leap second)

private:
    int m_nHour = 0;
    int m_nMinute = 0;
    int m_nSecond = 0;
};
