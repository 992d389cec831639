// fuzz_seeds.h - the fuzzer's seed corpus, made by our 3DS writer: sound files in the layouts
// real writers use, and the inputs known to break other readers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillox {

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> fuzzSeeds();

} // namespace quillox
