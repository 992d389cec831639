// embedded_bitmaps.h - the pictures built into the program, found by their numeric id.
//
// Our stand-in for loading bitmap resources from the executable: tools/pictures draws every
// picture at build time and resources/ links the files' bytes into the program. What comes back
// is the whole bitmap file (file header, info header, pixel rows) exactly as the tool wrote it;
// decoding is the caller's business (assets/bitmap_texture.h for the 24-bit textures; the setup
// dialog's 16-bit banner, id 169, is stored as x-5-5-5 pixels with rows bottom first).
//
// The desktop programs carry each file packed (resources/picture_pack.h) and unpack it once, the
// first time it is asked for or beforehand on a thread of its own: startUnpackingEmbeddedBitmaps(),
// called as early as is safe (on Linux once SDL's video has started, while the window and the
// context open), unpacks the scenes' pictures in the order loading asks for them, so picture k + 1
// is unpacked while the loader makes picture k's mipmaps.
//
// Any thread: the bytes are read-only data that live as long as the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillox {

// True and the file's bytes for a known id; false (outputs untouched) for an unknown one.
// Waits for the file if it is being unpacked; false too when its pack is damaged.
bool findEmbeddedBitmap(unsigned id, const std::uint8_t** bytes, std::size_t* size);

// Starts unpacking the scenes' pictures on a background thread, in the order the show loads them;
// returns at once. Calling it again does nothing. The browser's pictures come from the page: there
// it does nothing.
// NOTE: not before the window system is started: its libraries may fork a helper there (SDL's
// D-Bus autolaunch), and a child forked while the worker holds an allocator lock hangs in
// sanitizer builds, whose allocator does not reset its locks in the child as glibc's does.
void startUnpackingEmbeddedBitmaps();

} // namespace quillox
