// quillox-fuzz-seeds DIR - writes the seed corpus into DIR.
#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_seeds.h"
#include "tools/model3ds/chunk_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillox-fuzz-seeds DIR\n");
        return 2;
    }
    for (const auto& seed : quillox::fuzzSeeds()) {
        quillox::ChunkWriter w;
        // raw passes the bytes on as they are, so wrong lengths and counts reach the disk
        // unchanged.
        w.raw(seed.second.data(), seed.second.size());
        const std::string path = std::string(argv[1]) + "/" + seed.first;
        if (!w.save(path)) {
            // The first failure ends the run; seeds saved before it stay in DIR.
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
