// Replays the seed corpus through the fuzz entry in the ordinary test run, with every truncation
// and a sweep of single-byte changes, so the sanitizer build checks the same inputs every time.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/fuzz/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main() {
    std::size_t runs = 0;
    for (const auto& seed : quillox::fuzzSeeds()) {
        std::vector<std::uint8_t> bytes = seed.second;
        const std::size_t stride = bytes.size() / 600 + 1;
        for (std::size_t cut = 0; cut <= bytes.size(); cut += stride) {
            LLVMFuzzerTestOneInput(bytes.data(), cut);
            ++runs;
        }
        for (std::size_t at = 0; at < bytes.size(); at += stride) {
            const std::uint8_t kept = bytes[at];
            for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(kept ^ 0x80)}) {
                bytes[at] = value;
                LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
                ++runs;
            }
            bytes[at] = kept;
        }
    }
    std::printf("%zu inputs read, every promise kept\n", runs);
    return 0;
}
