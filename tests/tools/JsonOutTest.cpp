// The decoder's own JSON writer writes what the shared writers write: every
// string (bytes or 16-bit text, the special characters anywhere in it, lines
// longer than the writer's buffer) and every number, finite or not.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "json/JsonText.h"
#include "tools/CJsonOut.h"

namespace {

// What the writer hands its stream, read back.
class Written {
public:
    Written() : m_file(open_memstream(&m_data, &m_size)) {}
    ~Written() {
        std::fclose(m_file);
        std::free(m_data);
    }
    std::FILE* File() { return m_file; }
    std::string Text() {
        std::fflush(m_file);
        return std::string(m_data, m_size);
    }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

TEST(JsonOut, StringsAreEscapedAsTheSharedEscapeDoesThem) {
    const char special[] = {'"', '\\', '\r', '\n', 0, 0x1F, 0x7F, '\x80', '\xff', ' ', '~'};
    std::mt19937 random(25);
    Written written;
    std::string expected;
    {
        CJsonOut out(written.File());
        for (int round = 0; round < 20000; ++round) {
            // Lengths around the sixteen-byte steps, now and then far past
            // the buffer's size.
            std::size_t length = random() % 70;
            if (round % 2000 == 0) {
                length = 300000 + random() % 100;
            }
            std::string bytes(length, 'a');
            for (char& c : bytes) {
                c = static_cast<char>(0x20 + random() % 0x5F);
            }
            for (int k = static_cast<int>(random() % 4); k > 0 && !bytes.empty(); --k) {
                bytes[random() % bytes.size()] = special[random() % sizeof special];
            }
            out.String(bytes);
            AppendJsonString(expected, bytes);
            std::u16string text(bytes.begin(), bytes.end());
            if (!text.empty()) {
                text[random() % text.size()] = static_cast<char16_t>(random() % 0x10000);
            }
            out.String(text);
            AppendJsonString(expected, std::u16string_view(text));
            out.Literal("\n");
            expected += '\n';
            out.LineDone();
        }
    }
    EXPECT_TRUE(written.Text() == expected);
}

TEST(JsonOut, NumbersAreWrittenAsTheSharedNumberWriterDoesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double doubles[] = {0.0, -0.0, 1.5, 48.1172983, -11.5167, 1e300, 4.9e-324,
                              std::numeric_limits<double>::max(), inf, -inf,
                              std::numeric_limits<double>::quiet_NaN()};
    const float floats[] = {0.0f, 1.1f, 38.2f, 3.4e38f, static_cast<float>(inf),
                            std::numeric_limits<float>::quiet_NaN()};
    const unsigned unsigneds[] = {0u, 7u, 4294967295u};
    const int ints[] = {-1, 0, -2147483647 - 1, 2147483647};
    Written written;
    std::string expected;
    {
        CJsonOut out(written.File());
        for (double v : doubles) {
            out.Number(v);
            AppendJsonNumber(expected, v);
            out.Char(',');
            expected += ',';
        }
        for (float v : floats) {
            out.Number(v);
            AppendJsonNumber(expected, v);
            out.Char(',');
            expected += ',';
        }
        for (unsigned v : unsigneds) {
            out.Number(v);
            AppendJsonNumber(expected, v);
            out.Char(',');
            expected += ',';
        }
        for (int v : ints) {
            out.Number(v);
            AppendJsonNumber(expected, v);
            out.Char(',');
            expected += ',';
        }
        out.Number(std::uint64_t{18446744073709551615u});
        AppendJsonNumber(expected, std::uint64_t{18446744073709551615u});
    }
    EXPECT_EQ(written.Text(), expected);
    EXPECT_NE(expected.find("null"), std::string::npos);
}

// A real written through its cache reads as written without: the same value
// again (its text taken over), another, 0 beside -0 (equal, written apart),
// values that are not finite, and the buffer handed on between them.
TEST(JsonOut, ARealWrittenThroughItsCacheReadsAsWrittenWithout) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double doubles[] = {48.1172983, 48.1172983, 0.0, -0.0, -0.0, 0.0, nan, nan, inf,
                              -inf, 1e300, 1e300, 4.9e-324, 11.5167};
    const float floats[] = {0.0f, 0.0f, -0.0f, 38.2f, 38.2f, 1.1f, 3.4e38f,
                            static_cast<float>(nan), 0.0f};
    Written written;
    std::string expected;
    {
        CJsonOut out(written.File());
        CJsonOut::RealCache doubleCache;
        CJsonOut::RealCache floatCache;
        std::mt19937 random(25);
        // Enough rounds that the buffer is handed on many times, at every
        // place of a line.
        for (int round = 0; round < 20000; ++round) {
            const double d = doubles[random() % std::size(doubles)];
            const float f = floats[random() % std::size(floats)];
            out.Number(d, doubleCache);
            AppendJsonNumber(expected, d);
            out.Char(',');
            expected += ',';
            out.Number(f, floatCache);
            AppendJsonNumber(expected, f);
            const std::string pad(random() % 40, 'x');
            out.Bytes(pad);
            expected += pad;
            out.Literal("\n");
            expected += '\n';
            out.LineDone();
        }
    }
    EXPECT_TRUE(written.Text() == expected);
}

}  // namespace
