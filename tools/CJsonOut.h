#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// JSON text written straight into a buffer and handed to a stream in large
// writes, for a tool that writes a great deal of it. What it writes is what
// the shared writers of json/JsonText.h write: a number in its shortest form
// (null when not finite), a string from its bytes with '"' and '\' behind a
// backslash and every other byte below 0x20 or from 0x7F up as \u00XX, a
// 16-bit text with each such unit as \uXXXX.
class CJsonOut {
public:
    explicit CJsonOut(std::FILE* out);
    ~CJsonOut();
    CJsonOut(const CJsonOut&) = delete;
    CJsonOut& operator=(const CJsonOut&) = delete;

    template <std::size_t N>
    void Literal(const char (&text)[N]) {
        Room(N - 1);
        std::memcpy(m_pAt, text, N - 1);
        m_pAt += N - 1;
    }
    void Bytes(std::string_view bytes) {
        Room(bytes.size());
        std::memcpy(m_pAt, bytes.data(), bytes.size());
        m_pAt += bytes.size();
    }
    void Char(char c) {
        Room(1);
        *m_pAt++ = c;
    }
    template <class T>
    void Number(T value) {
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) {
                Literal("null");
                return;
            }
        }
        Room(kNumberRoom);
        m_pAt = std::to_chars(m_pAt, m_pAt + kNumberRoom, value).ptr;
    }
    // A real written in turn at one place of a line that repeats (the
    // position of a receiver standing still): its text kept for the next.
    struct RealCache {
        std::uint64_t bits = 0;
        bool valid = false;
        std::uint8_t length = 0;
        char text[32];  // as long as the longest number
    };
    template <class T>
    void Number(T value, RealCache& cache) {
        static_assert(std::is_floating_point_v<T> && sizeof(T) <= sizeof cache.bits);
        static_assert(sizeof cache.text >= kNumberRoom);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        if (!cache.valid || cache.bits != bits) {
            Room(kNumberRoom);  // written where it starts, never handed on first
            const char* const begin = m_pAt;
            Number(value);
            cache.length = static_cast<std::uint8_t>(m_pAt - begin);
            std::memcpy(cache.text, begin, cache.length);
            cache.bits = bits;
            cache.valid = true;
            return;
        }
        Room(cache.length);
        std::memcpy(m_pAt, cache.text, cache.length);
        m_pAt += cache.length;
    }
    void Bool(bool value) {
        if (value) {
            Literal("true");
        } else {
            Literal("false");
        }
    }
    // Room for n bytes from the place returned, where the caller writes
    // them and then says where it stopped (a run of small writes keeps its
    // place in a local of its own, which the bytes written cannot change).
    char* Reserve(std::size_t n) {
        Room(n);
        return m_pAt;
    }
    void Advance(char* to) { m_pAt = to; }

    // The text escaped, in quotes.
    void String(std::string_view bytes);
    void String(std::u16string_view text);

    // Hands what is written to the stream when it has grown large (a call
    // at the end of each line).
    void LineDone() {
        if (static_cast<std::size_t>(m_pAt - m_buffer.data()) >= kFlushBytes) {
            Flush();
        }
    }
    // Hands everything written to the stream.
    void Flush();

    // How many bytes have been written so far, and what was written from
    // such a count on, while it is still in the buffer (false when it is not).
    std::size_t Written() const {
        return m_nHanded + static_cast<std::size_t>(m_pAt - m_buffer.data());
    }
    bool WrittenSince(std::size_t from, std::string& text) const;

private:
    // The longest number: a double's shortest form, or a 64-bit integer.
    static constexpr std::size_t kNumberRoom = 32;
    static constexpr std::size_t kFlushBytes = 1 << 16;

    void Room(std::size_t n) {
        if (static_cast<std::size_t>(m_pEnd - m_pAt) < n) {
            MakeRoom(n);
        }
    }
    void MakeRoom(std::size_t n);
    // Hands bytes to the stream.
    void Hand(const char* bytes, std::size_t n);

    std::FILE* m_out;
    std::size_t m_nHanded = 0;  // bytes handed to the stream
    std::vector<char> m_buffer;
    char* m_pAt = nullptr;
    char* m_pEnd = nullptr;
};
