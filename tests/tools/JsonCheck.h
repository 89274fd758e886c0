#pragma once

#include <string>
#include <string_view>

// Checks that `text` is exactly one JSON value as RFC 8259 defines it, with
// nothing but white space around it: no NaN, Infinity or inf, no leading
// zeros, no trailing commas, no raw control characters in strings, and every
// byte from 0x80 up part of well-formed UTF-8. Returns an
// empty string when it is, otherwise what is wrong and at which byte.
std::string JsonCheck(std::string_view text);
