#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The one number writer and the one string escape of every JSON the programs
// write. A number that is not finite (NaN, an overflowed 1e999) has no JSON
// form and is written as null. A string is written from its bytes: '"' and
// '\' with a backslash, control characters, DEL and every byte from 0x80 up as
// \u00XX (the byte read as a Latin-1 character, as the program widens a
// receiver's line), so the output is plain ASCII and always valid UTF-8,
// whatever the input bytes.

// `value` with `decimals` digits after the point, every digit of the whole
// part written (1e130 gives all 131 of them); null when not finite.
void AppendJsonNumber(std::string& out, double value, int decimals);
// The shortest text that reads back as the same `value`; null when not finite.
void AppendJsonNumber(std::string& out, double value);
void AppendJsonNumber(std::string& out, float value);
void AppendJsonNumber(std::string& out, std::int64_t value);
void AppendJsonNumber(std::string& out, std::uint64_t value);
inline void AppendJsonNumber(std::string& out, int value) {
    AppendJsonNumber(out, static_cast<std::int64_t>(value));
}
inline void AppendJsonNumber(std::string& out, unsigned value) {
    AppendJsonNumber(out, static_cast<std::uint64_t>(value));
}

std::string JsonNumber(double value, int decimals);
std::string JsonNumber(double value);

// The escaped bytes, without quotes.
void AppendJsonEscaped(std::string& out, std::string_view bytes);
// 16-bit text: each unit from 0x7F up as \uXXXX.
void AppendJsonEscaped(std::string& out, std::u16string_view text);
std::string JsonEscape(std::string_view bytes);

// The escaped text in quotes.
void AppendJsonString(std::string& out, std::string_view bytes);
void AppendJsonString(std::string& out, std::u16string_view text);
std::string JsonString(std::string_view bytes);
