// Fuzzes the byte paths beside the sentence framing: the UBX frame scanner
// against a plain reference scanner, the receiver identifier and the log's
// marker filter fed whole and in pieces of any size, and the JSON writers,
// whose output must always be strict JSON in valid UTF-8.
//
// The first input byte chooses the pieces' sizes; the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "json/JsonText.h"
#include "receivers/CReceiverIdentifier.h"
#include "receivers/CUbxScanner.h"
#include "tests/tools/JsonCheck.h"
#include "tools/CLogMarkerFilter.h"
#include "tools/CResetLogScanner.h"
#include "ttff/TtffJson.h"

namespace {

struct Frame {
    std::uint8_t messageClass;
    std::uint8_t id;
    std::vector<std::uint8_t> payload;
    bool operator==(const Frame&) const = default;
};

// The frames of a whole stream, read position by position: a frame starts at
// B5 62, its length is that of its header, its two check bytes the 8-bit
// Fletcher sums over class, id, length and payload. A bad frame is skipped
// whole; a length over the limit ends the candidate at the length's last byte.
std::vector<Frame> ReferenceFrames(const std::uint8_t* b, std::size_t n) {
    std::vector<Frame> frames;
    std::size_t i = 0;
    while (i < n) {
        if (b[i] != 0xB5) {
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            break;
        }
        if (b[i + 1] != 0x62) {
            ++i;
            continue;
        }
        if (i + 6 > n) {
            break;
        }
        const std::size_t length = b[i + 4] | (static_cast<std::size_t>(b[i + 5]) << 8);
        if (length > CUbxScanner::kMaxPayload) {
            i += 5;
            continue;
        }
        if (i + 8 + length > n) {
            break;
        }
        std::uint8_t a = 0;
        std::uint8_t c = 0;
        for (std::size_t k = i + 2; k < i + 6 + length; ++k) {
            a = static_cast<std::uint8_t>(a + b[k]);
            c = static_cast<std::uint8_t>(c + a);
        }
        if (a == b[i + 6 + length] && c == b[i + 7 + length]) {
            frames.push_back({b[i + 2], b[i + 3],
                              std::vector<std::uint8_t>(b + i + 6, b + i + 6 + length)});
        }
        i += 8 + length;
    }
    return frames;
}

// Piece sizes from 1 to 64, drawn from `seed`.
std::size_t NextPiece(unsigned& seed) {
    seed = seed * 1103515245u + 12345u;
    return 1 + (seed >> 16) % 64;
}

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void CheckJson(const std::string& json, const char* what) {
    const std::string error = JsonCheck(json);
    if (!error.empty()) {
        std::fprintf(stderr, "%s is not strict JSON: %s\n%s\n", what, error.c_str(), json.c_str());
        std::abort();
    }
}

struct FilterOutput {
    std::string bytes;
    std::vector<std::string> markers;
    bool operator==(const FilterOutput&) const = default;
};

FilterOutput Filter(const std::uint8_t* data, std::size_t n, unsigned seed, bool whole) {
    FilterOutput out;
    CLogMarkerFilter filter(
        [&out](const std::uint8_t* d, std::size_t k) {
            out.bytes.append(reinterpret_cast<const char*>(d), k);
        },
        [&out](const std::string& line) {
            // A marker sits between the bytes before and after it.
            out.markers.push_back(std::to_string(out.bytes.size()) + ":" + line);
        });
    for (std::size_t at = 0; at < n;) {
        const std::size_t piece = whole ? n : std::min(NextPiece(seed), n - at);
        filter.Feed(data + at, piece);
        at += piece;
    }
    filter.Finish();
    return out;
}

double RealFrom(const std::uint8_t* data, std::size_t n) {
    double v = 0.0;
    std::memcpy(&v, data, std::min(n, sizeof v));
    return v;
}

// `v` times 2 to the 1000th: infinite from 2 to the 24th up.
double Huge(double v) {
    return v * 0x1p1000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const unsigned seed = input[0];
    const std::uint8_t* data = input + 1;
    const std::size_t n = size - 1;

    // The scanner, fed in pieces, finds exactly the reference's frames.
    {
        CUbxScanner scanner;
        std::vector<Frame> found;
        unsigned s = seed;
        for (std::size_t at = 0; at < n;) {
            const std::size_t piece = std::min(NextPiece(s), n - at);
            scanner.Feed(std::span<const std::uint8_t>(data + at, piece),
                         [&found](const CUbxScanner::Frame& f) {
                             found.push_back({f.messageClass, f.id, f.payload});
                         });
            at += piece;
        }
        Check(found == ReferenceFrames(data, n), "the scanner's frames are the reference's");
    }

    // The identifier tells the same whether the bytes come whole or in pieces.
    {
        CReceiverIdentifier whole;
        CReceiverIdentifier pieces;
        whole.OnBytes(std::span<const std::uint8_t>(data, n));
        unsigned s = seed;
        for (std::size_t at = 0; at < n;) {
            const std::size_t piece = std::min(NextPiece(s), n - at);
            pieces.OnBytes(std::span<const std::uint8_t>(data + at, piece));
            at += piece;
        }
        std::u16string line;
        for (std::size_t i = 0; i < n; ++i) {
            line += static_cast<char16_t>(data[i]);
            if (data[i] == '\n' || i + 1 == n) {
                whole.OnLine(line);
                pieces.OnLine(line);
                line.clear();
            }
        }
        Check(whole.Detected() == pieces.Detected(), "the family found does not hang on pieces");
        Check(whole.Versions() == pieces.Versions(), "the versions do not hang on pieces");
        Check(whole.Versions().size() <= CReceiverIdentifier::kMaxVersions, "versions bounded");
        std::string versions = "[";
        for (const std::string& v : whole.Versions()) {
            versions += (versions.size() > 1 ? "," : "") + JsonString(v);
        }
        CheckJson(versions + "]", "the versions as JSON");
    }

    // The marker filter hands on the same bytes and markers at any chunking,
    // and loses or adds no byte.
    {
        const FilterOutput whole = Filter(data, n, seed, true);
        Check(whole == Filter(data, n, seed, false), "the marker filter does not hang on pieces");
        std::size_t markerBytes = 0;
        for (const std::string& m : whole.markers) {
            markerBytes += m.size() - m.find(':') - 1;
        }
        Check(whole.bytes.size() + markerBytes == n, "every byte goes on once");
    }

    // Whatever the texts and the numbers, the JSON writers write strict JSON.
    {
        const std::string text(reinterpret_cast<const char*>(data), n);
        CheckJson(JsonString(text), "a string");
        for (std::size_t at = 0; at + 8 <= n && at < 64; at += 8) {
            const double v = RealFrom(data + at, 8);
            // Scaled up too: infinite for most inputs, which seldom hold the
            // eight bytes of an infinity themselves.
            for (const double x : {v, Huge(v)}) {
                CheckJson(JsonNumber(x), "a number");
                CheckJson(JsonNumber(x, static_cast<int>(data[at] % 9)), "a fixed number");
            }
        }
        CResetLogScanner::Reset reset;
        reset.time = text.substr(0, 12);
        reset.family = text;
        reset.run.reason = text;
        reset.run.hdop = RealFrom(data, n);
        reset.run.latitude = n > 8 ? RealFrom(data + 8, n - 8) : 0.0;
        reset.run.longitude = Huge(reset.run.latitude);
        reset.run.ttffSeconds = Huge(reset.run.hdop);
        CheckJson(CResetLogScanner::Json(reset), "a reset");
        TtffCampaignRecord record;
        record.port = text;
        record.endMessage = text;
        record.runs.push_back(reset.run);
        CheckJson(TtffJsonDocument({record}), "a TTFF document");
    }
    return 0;
}
