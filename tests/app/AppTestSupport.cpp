/*
 * Builds checksummed sentences, and a distinctive set of terminal settings with a field-by-field
 * comparison, so that a test can tell whether a line's settings differ from the known ones.
 */
#include "AppTestSupport.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body) {
        sum ^= static_cast<unsigned char>(c);
    }
    // XOR of bytes never exceeds FF, so the tail is five characters and a terminator.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

termios KnownSettings(int fd) {
    termios tio{};
    tcgetattr(fd, &tio);
    tio.c_iflag = ICRNL;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_cflag = CS7 | PARENB | CREAD | CLOCAL;
    tio.c_lflag = ICANON;
    tio.c_cc[VMIN] = 3;
    tio.c_cc[VTIME] = 7;
    cfsetispeed(&tio, B4800);
    cfsetospeed(&tio, B4800);
    return tio;
}

void ExpectSameSettings(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
    EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
}
