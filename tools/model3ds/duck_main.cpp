// quillox-duck OUT.3ds - writes the show's duck (see duck.h).
#include <cstdio>

#include "tools/model3ds/chunk_writer.h"
#include "tools/model3ds/duck.h"

// Builds the model in memory, copies its bytes into a ChunkWriter to save them under the single
// path argument, and exits 2 on wrong usage or 1 when saving fails.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillox-duck OUT.3ds\n");
        return 2;
    }
    quillox::ChunkWriter writer;
    const std::vector<std::uint8_t> bytes = quillox::buildDuckFile();
    writer.raw(bytes.data(), bytes.size());
    if (!writer.save(argv[1])) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
