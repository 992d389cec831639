// embedded_table.h - the bitmaps built into the program, as the generated resource library
// lays them out. Only platform/desktop/embedded_bitmaps.cpp reads this table; everything else asks
// findEmbeddedBitmap() for an id.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillox {

struct EmbeddedBitmapEntry {
    unsigned id;
    const std::uint8_t* bytes;   // the whole .bmp file
    const std::uint64_t* size;   // its length in bytes, a word the assembler filled in
};

extern const EmbeddedBitmapEntry embeddedBitmapTable[];
extern const std::size_t embeddedBitmapCount;

} // namespace quillox
