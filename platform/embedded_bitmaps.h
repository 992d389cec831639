// embedded_bitmaps.h - the pictures built into the program, found by their numeric id.
//
// Our stand-in for loading bitmap resources from the executable: tools/pictures draws every
// picture at build time and resources/ links the files' bytes into the program. What comes back
// is the whole bitmap file (file header, info header, pixel rows) exactly as the tool wrote it;
// decoding is the caller's business (assets/bitmap_texture.h for the 24-bit textures; the setup
// dialog's 16-bit banner, id 169, is stored as x-5-5-5 pixels with rows bottom first).
//
// Any thread: the bytes are read-only data that live as long as the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillox {

// True and the file's bytes for a known id; false (outputs untouched) for an unknown one.
bool findEmbeddedBitmap(unsigned id, const std::uint8_t** bytes, std::size_t* size);

} // namespace quillox
