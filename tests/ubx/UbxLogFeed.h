#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "receivers/CUbxScanner.h"

// Feeds the UBX frames of a recorded log to onFrame(class, id, payload), after
// the '#' comment lines at its top (the recorder's, not the receiver's);
// comments gets their number.
template <class OnFrame>
void FeedUbxLog(const std::filesystem::path& path, int& comments, OnFrame&& onFrame) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t pos = 0;
    comments = 0;
    while (pos < bytes.size() && bytes[pos] == '#') {
        const std::size_t end = bytes.find('\n', pos);
        pos = end == std::string::npos ? bytes.size() : end + 1;
        ++comments;
    }
    CUbxScanner scanner;
    for (; pos < bytes.size(); ++pos) {
        if (scanner.OnByte(static_cast<std::uint8_t>(bytes[pos]))) {
            const CUbxScanner::Frame& f = scanner.Last();
            onFrame(f.messageClass, f.id, std::span<const std::uint8_t>(f.payload));
        }
    }
}
