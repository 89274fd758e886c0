// The number writer and the string escape every JSON writer shares.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "json/JsonText.h"
#include "tests/tools/JsonCheck.h"

namespace {

// Reads back a string the escape wrote (between its quotes): each \u00XX as
// the byte XX, each \" and \\ as the character.
std::string Unescape(const std::string& json) {
    std::string out;
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        if (json[i] != '\\') {
            out += json[i];
        } else if (json[i + 1] == 'u') {
            out += static_cast<char>(std::stoi(json.substr(i + 2, 4), nullptr, 16));
            i += 5;
        } else {
            out += json[++i];
        }
    }
    return out;
}

TEST(JsonNumber, WhatIsNotFiniteIsNullAndEveryFiniteValueIsWhole) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {inf, 2, "null"},       {-inf, 7, "null"},  {nan, 3, "null"},
        {1.3, 2, "1.30"},       {38.2044, 3, "38.204"}, {-37.3874583, 7, "-37.3874583"},
        {0.0, 3, "0.000"},      {12345.0, 0, "12345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonNumber(c.value, c.decimals), c.text) << c.value;
    }
    EXPECT_EQ(JsonNumber(inf), "null");
    EXPECT_EQ(JsonNumber(nan), "null");
    EXPECT_EQ(JsonNumber(0.1), "0.1");
    EXPECT_EQ(JsonNumber(300.0), "300");
    std::string f;
    AppendJsonNumber(f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(f, "null");

    // A value too large for a short buffer keeps all its digits: it reads
    // back as itself and is JSON.
    for (const double big : {1e130, -1e130, std::numeric_limits<double>::max()}) {
        const std::string text = JsonNumber(big, 7);
        EXPECT_EQ(JsonCheck(text), "") << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), big) << text;
    }
}

TEST(JsonString, EveryByteComesOutAsAsciiJsonAndReadsBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string json = JsonString(all);
    EXPECT_EQ(JsonCheck(json), "");
    for (const char c : json) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "a byte left unescaped";
    }
    EXPECT_EQ(Unescape(json), all);

    EXPECT_EQ(JsonString("caf\xe9 \"a\\b\"\n"), "\"caf\\u00e9 \\\"a\\\\b\\\"\\u000a\"");
    EXPECT_EQ(JsonEscape("\xff\x80"), "\\u00ff\\u0080");
    std::string wide;
    AppendJsonString(wide, std::u16string(u"\u00e9\u20ac\""));
    EXPECT_EQ(wide, "\"\\u00e9\\u20ac\\\"\"");
}

TEST(JsonString, BytesEscapeAsTheirWidenedTextWhereverTheSpecialOnesStand) {
    // Lines of every length around the sixteen-byte steps, each with a few
    // bytes that need escaping anywhere in them.
    const char special[] = {'"', '\\', '\r', '\n', 0, 0x1F, 0x7F, '\x80', '\xff', ' ', '~'};
    std::mt19937 random(25);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 70, 'a');
        for (char& c : bytes) {
            c = static_cast<char>(0x20 + random() % 0x5F);
        }
        for (int k = static_cast<int>(random() % 4); k > 0 && !bytes.empty(); --k) {
            bytes[random() % bytes.size()] = special[random() % sizeof special];
        }
        std::string fromBytes = "x";
        AppendJsonEscaped(fromBytes, bytes);
        std::u16string widened;
        for (const char c : bytes) {
            widened.push_back(static_cast<unsigned char>(c));
        }
        std::string fromText = "x";
        AppendJsonEscaped(fromText, widened);
        ASSERT_EQ(fromBytes, fromText) << round;
    }
}

}  // namespace
