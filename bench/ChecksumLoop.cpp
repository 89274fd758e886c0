// The limit a decoder approaches: reads a file of NMEA lines in large blocks,
// splits it at line feeds and checks each line's checksum (the exclusive or of
// the bytes between "$" and "*" against the two hexadecimal digits after the
// "*"), nothing else. Prints the lines and the checksums that hold.
//
//   quenvar-checksum-loop FILE

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int Hex(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool ChecksumHolds(const unsigned char* line, std::size_t size) {
    if (size < 4 || line[0] != '$') {
        return false;
    }
    unsigned x = 0;
    std::size_t i = 1;
    for (; i < size && line[i] != '*'; ++i) {
        x ^= line[i];
    }
    if (i + 2 >= size) {
        return false;
    }
    const int hi = Hex(line[i + 1]);
    const int lo = Hex(line[i + 2]);
    return hi >= 0 && lo >= 0 && static_cast<unsigned>(hi * 16 + lo) == x;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quenvar-checksum-loop FILE\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> buffer(1 << 20);
    std::size_t kept = 0;  // bytes of a line begun in the last block
    long lines = 0;
    long good = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.data() + kept, 1, buffer.size() - kept, in);
        const std::size_t end = kept + n;
        std::size_t start = 0;
        while (start < end) {
            const auto* lf = static_cast<const unsigned char*>(
                std::memchr(buffer.data() + start, '\n', end - start));
            if (!lf) {
                break;
            }
            const std::size_t size = static_cast<std::size_t>(lf - buffer.data()) - start;
            ++lines;
            good += ChecksumHolds(buffer.data() + start, size);
            start += size + 1;
        }
        kept = end - start;
        if (n == 0) {
            break;
        }
        if (kept == buffer.size()) {
            kept = 0;  // a "line" longer than the buffer: skipped
        } else {
            std::memmove(buffer.data(), buffer.data() + start, kept);
        }
    }
    std::fclose(in);
    std::printf("{\"lines\":%ld,\"checksumsHold\":%ld}\n", lines, good);
    return 0;
}
