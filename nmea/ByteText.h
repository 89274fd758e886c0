#pragma once

#include <string>
#include <string_view>

// The framing keeps a received line as its bytes; as text, each byte is the
// character of the same value (0x80 to 0xFF included).
inline std::u16string WidenBytes(std::string_view bytes) {
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[i] = static_cast<unsigned char>(bytes[i]);
    }
    return text;
}
