#include "tools/CJsonOut.h"

#include <unistd.h>

#include <cerrno>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char kHex[] = "0123456789abcdef";

char* Unit(char* at, unsigned unit) {
    at[0] = '\\';
    at[1] = 'u';
    at[2] = kHex[(unit >> 12) & 0xF];
    at[3] = kHex[(unit >> 8) & 0xF];
    at[4] = kHex[(unit >> 4) & 0xF];
    at[5] = kHex[unit & 0xF];
    return at + 6;
}

bool IsPlain(unsigned c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

}  // namespace

CJsonOut::CJsonOut(std::FILE* out) : m_out(out), m_buffer(kFlushBytes * 2) {
    m_pAt = m_buffer.data();
    m_pEnd = m_pAt + m_buffer.size();
}

CJsonOut::~CJsonOut() {
    Flush();
}

void CJsonOut::Flush() {
    const std::size_t n = static_cast<std::size_t>(m_pAt - m_buffer.data());
    if (n > 0) {
        Hand(m_buffer.data(), n);
    }
    m_nHanded += n;
    m_pAt = m_buffer.data();
}

void CJsonOut::Hand(const char* bytes, std::size_t n) {
    // A large write goes to the stream's file itself, after what the stream
    // holds: through the stream's buffer it would be copied once more. A
    // stream without a file, and what a write refuses, are left to the
    // stream (which then holds the error for the caller to see).
    const int fd = n >= kFlushBytes ? fileno(m_out) : -1;
    if (fd >= 0 && std::fflush(m_out) == 0) {
        while (n > 0) {
            const ssize_t put = write(fd, bytes, n);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                break;
            }
            bytes += put;
            n -= static_cast<std::size_t>(put);
        }
    }
    if (n > 0) {
        std::fwrite(bytes, 1, n, m_out);
    }
}

bool CJsonOut::WrittenSince(std::size_t from, std::string& text) const {
    if (from < m_nHanded) {
        return false;
    }
    const char* begin = m_buffer.data() + (from - m_nHanded);
    text.assign(begin, static_cast<std::size_t>(m_pAt - begin));
    return true;
}

void CJsonOut::MakeRoom(std::size_t n) {
    Flush();
    if (m_buffer.size() < n) {
        m_buffer.resize(n);
        m_pAt = m_buffer.data();
    }
    m_pEnd = m_buffer.data() + m_buffer.size();
}

void CJsonOut::String(std::string_view bytes) {
    Room(2 + 6 * bytes.size());
    char* at = m_pAt;
    *at++ = '"';
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen bytes at a time while they all stand as they are: read as
        // signed, above 0x1F (so below 0x80) and none of 0x7F, '"' and '\'.
        if (end - p >= 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i plain = _mm_andnot_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(0x7F)),
                                          _mm_cmpeq_epi8(b, _mm_set1_epi8('"'))),
                             _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'))),
                _mm_cmpgt_epi8(b, _mm_set1_epi8(0x1F)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), b);
            const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu;
            if (mask == 0) {
                p += 16;
                at += 16;
                continue;
            }
            const int plainBytes = __builtin_ctz(mask);
            p += plainBytes;
            at += plainBytes;
        }
#endif
        const auto c = static_cast<unsigned char>(*p++);
        if (IsPlain(c)) {
            *at++ = static_cast<char>(c);
        } else if (c == '"' || c == '\\') {
            *at++ = '\\';
            *at++ = static_cast<char>(c);
        } else {
            at = Unit(at, c);
        }
    }
    *at++ = '"';
    m_pAt = at;
}

void CJsonOut::String(std::u16string_view text) {
    Room(2 + 6 * text.size());
    char* at = m_pAt;
    *at++ = '"';
    for (const char16_t c : text) {
        if (IsPlain(c)) {
            *at++ = static_cast<char>(c);
        } else if (c == u'"' || c == u'\\') {
            *at++ = '\\';
            *at++ = static_cast<char>(c);
        } else {
            at = Unit(at, c);
        }
    }
    *at++ = '"';
    m_pAt = at;
}
