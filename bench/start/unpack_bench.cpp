// unpack_bench: the time to unpack every picture the program carries, one after another on one
// thread, and the bytes before and after. `build/bench/start/unpack_bench [ROUNDS [PACK...]]`:
// given pack files (such as build/resources/*.zlib.qpk, the Windows program's), those instead.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "resources/embedded_table.h"
#include "resources/picture_pack.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // The packs: the program's own, or the files named.
    std::vector<std::vector<std::uint8_t>> files;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::pair<const std::uint8_t*, std::size_t>> packs;
    for (const auto& file : files) packs.emplace_back(file.data(), file.size());
    if (packs.empty())
        for (std::size_t i = 0; i < quillox::embeddedBitmapCount; ++i)
            packs.emplace_back(quillox::embeddedBitmapTable[i].bytes,
                               static_cast<std::size_t>(*quillox::embeddedBitmapTable[i].size));
    std::vector<double> times;
    std::size_t packed = 0, unpacked = 0;
    for (int round = 0; round < rounds; ++round) {
        packed = unpacked = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < packs.size(); ++i) {
            const std::uint8_t* bytes = packs[i].first;
            const std::size_t size = packs[i].second;
            std::vector<std::uint8_t> out(quillox::unpackedSize(bytes, size));
            if (out.empty() || !quillox::unpackPicture(bytes, size, out.data())) {
                std::fprintf(stderr, "unpack_bench: pack %zu does not unpack\n", i + 1);
                return 1;
            }
            packed += size;
            unpacked += out.size();
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%zu pictures: %zu bytes packed, %zu unpacked; unpacking all: median %.1f ms, min %.1f, max %.1f "
                "(%d rounds, one thread)\n",
                packs.size(), packed, unpacked, times[times.size() / 2], times.front(), times.back(),
                rounds);
    return 0;
}
