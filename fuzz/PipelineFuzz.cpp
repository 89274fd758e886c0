// libFuzzer target: any byte sequence through the receive ring, the framing,
// the checksum, the dispatch and the three decoders. A broken invariant aborts
// with its description, so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/CPipelineChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = CPipelineChecker::Run(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "pipeline invariant broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
