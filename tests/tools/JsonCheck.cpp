/*
 * Checks a text by recursive descent, walking it once from front to back and building nothing but
 * an error message. The next byte decides which kind of value is read, and objects and arrays call
 * back into that choice one level deeper. Each reading method starts on the first byte of its
 * piece and, on success, leaves the shared position just past the last. White space between pieces
 * is skipped by the callers. The first failure records its reason and place, and false is handed
 * up through every caller.
 */
#include "JsonCheck.h"

#include <cstddef>

namespace {

// Good for one check only, since the position and the error are never reset. It holds a view, so
// the text must outlive it.
class CJsonReader {
public:
    explicit CJsonReader(std::string_view text) : m_text(text) {}

    // Empty input fails with "expected a value at byte 0". For "{} {}" the first object is read,
    // the space skipped, and the text left at byte 3 is the error.
    std::string Check() {
        SkipSpace();
        if (!Value(0)) {
            return m_error;
        }
        SkipSpace();
        if (m_pos != m_text.size()) {
            Fail("text after the value");
        }
        return m_error;
    }

private:
    // Bounds the recursion and so the stack. The outermost value has depth 0, so 64 arrays around
    // a number pass and 65 fail.
    static constexpr int kMaxDepth = 64;

    // Always returns false, so a caller can report and give up in one statement. Only the first
    // message is kept.
    bool Fail(const char* what) {
        if (m_error.empty()) {
            m_error = std::string(what) + " at byte " + std::to_string(m_pos);
        }
        return false;
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The end reads as a NUL byte. No caller accepts NUL, so a real one in the text is refused
    // too.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    bool IsDigit() const { return !AtEnd() && Peek() >= '0' && Peek() <= '9'; }
    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++m_pos;
        }
    }
    // What follows the word is left to the caller: "nullx" passes here and is refused at the x.
    bool Literal(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) {
            return Fail("unknown word");
        }
        m_pos += word.size();
        return true;
    }

    bool Value(int depth) {
        if (depth > kMaxDepth) {
            return Fail("nested too deep");
        }
        switch (Peek()) {
            case '{':
                return Object(depth);
            case '[':
                return Array(depth);
            case '"':
                return String();
            case 't':
                return Literal("true");
            case 'f':
                return Literal("false");
            case 'n':
                return Literal("null");
            // Whatever starts no other value lands here, the end of the text included, and Number
            // refuses it with "expected a value". So inf fails there, while nan goes to the null
            // case and is an unknown word.
            default:
                return Number();
        }
    }

    bool Object(int depth) {
        ++m_pos;  // {
        SkipSpace();
        // The empty object is settled before the loop, so a '}' after a comma is no longer
        // accepted: {"a":1,} fails at byte 7, where a key must start.
        if (Peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (Peek() != '"') {
                return Fail("expected a string key");
            }
            if (!String()) {
                return false;
            }
            SkipSpace();
            if (Peek() != ':') {
                return Fail("expected ':'");
            }
            ++m_pos;
            SkipSpace();
            if (!Value(depth + 1)) {
                return false;
            }
            SkipSpace();
            if (Peek() == '}') {
                ++m_pos;
                return true;
            }
            if (Peek() != ',') {
                return Fail("expected ',' or '}'");
            }
            ++m_pos;
        }
    }

    bool Array(int depth) {
        ++m_pos;  // [
        SkipSpace();
        // As with objects, only an array with no elements may close here. In "[1,]" the bracket
        // after the comma is read as a value and fails at byte 3.
        if (Peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (!Value(depth + 1)) {
                return false;
            }
            SkipSpace();
            if (Peek() == ']') {
                ++m_pos;
                return true;
            }
            if (Peek() != ',') {
                return Fail("expected ',' or ']'");
            }
            ++m_pos;
        }
    }

    // Reads keys as well as values; the caller has already seen the opening quote.
    bool String() {
        ++m_pos;  // "
        while (!AtEnd()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20) {
                return Fail("control character in a string");
            }
            if (c >= 0x80) {
                // The call has moved past the whole character, so the loop goes on without a step
                // of its own.
                if (!Utf8Character()) {
                    return false;
                }
                continue;
            }
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            ++m_pos;
            const char e = Peek();
            if (e == 'u') {
                ++m_pos;
                for (int i = 0; i < 4; ++i, ++m_pos) {
                    const char h = Peek();
                    if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') ||
                          (h >= 'A' && h <= 'F'))) {
                        return Fail("bad \\u escape");
                    }
                }
            } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                       e == 'r' || e == 't') {
                ++m_pos;
            } else {
                return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }

    // One character of two to four bytes, well formed as RFC 3629 has it: no
    // overlong form, no surrogate, nothing above U+10FFFF, no stray
    // continuation byte.
    bool Utf8Character() {
        const unsigned char lead = static_cast<unsigned char>(m_text[m_pos]);
        int length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;  // the range of the second byte
        // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes, and F5 and
        // up lie beyond U+10FFFF, so none of them can lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would be a surrogate, as ED A0 80 is U+D800.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
            // U+10FFFF, as F4 90 80 80 is U+110000.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return Fail("invalid UTF-8");
        }
        for (int i = 1; i < length; ++i) {
            if (m_pos + i >= m_text.size()) {
                return Fail("invalid UTF-8");
            }
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos + i]);
            // Only the second byte has the narrowed range. A closing quote inside a cut character
            // is below 0x80 and fails here, and the error names the lead byte, as the position has
            // not moved yet.
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) {
                return Fail("invalid UTF-8");
            }
        }
        m_pos += length;
        return true;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool Number() {
        if (Peek() == '-') {
            ++m_pos;
        }
        // Nothing more is read after a leading zero, so in "[01]" the number ends at the 0 and the
        // array refuses the 1 at byte 2.
        if (Peek() == '0') {
            ++m_pos;
        } else if (IsDigit()) {
            while (IsDigit()) {
                ++m_pos;
            }
        } else {
            return Fail("expected a value");
        }
        if (Peek() == '.') {
            ++m_pos;
            if (!IsDigit()) {
                return Fail("expected a digit after '.'");
            }
            while (IsDigit()) {
                ++m_pos;
            }
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_pos;
            if (Peek() == '+' || Peek() == '-') {
                ++m_pos;
            }
            if (!IsDigit()) {
                return Fail("expected a digit in the exponent");
            }
            while (IsDigit()) {
                ++m_pos;
            }
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

}  // namespace

std::string JsonCheck(std::string_view text) {
    return CJsonReader(text).Check();
}
