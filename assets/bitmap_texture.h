// bitmap_texture.h - mipmapped OpenGL textures from the bitmaps built into the program.
//
// Usage: during loading, with the rendering context current, each scene calls
// loadBitmapTexture(id) once per picture and keeps the name for the rest of the run (textures go
// with the context; nobody deletes them one by one). A name of 0 means the picture could not be
// loaded: binding it later draws untextured, which is all the scenes need to do about it.
//
// What a successful call leaves behind, which callers rely on: the new texture bound to
// GL_TEXTURE_2D, GL_UNPACK_ALIGNMENT 4, minification LINEAR_MIPMAP_LINEAR, magnification LINEAR,
// wrap modes at their default (repeat). 2D texturing is neither enabled nor disabled and the
// texture environment is untouched. The bitmap's bottom row is texture row t = 0.
//
// Main thread only (it makes OpenGL calls).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillox {

// The texture made from embedded bitmap `id` (a 24-bit bitmap), or 0 when there is no such
// bitmap or it is not a sound 24-bit one.
unsigned loadBitmapTexture(unsigned id);

// ---- the two halves, for tests and tools ------------------------------------------------------

// The pixel rows inside a 24-bit bitmap file: blue-green-red, bottom row first, each row padded
// to a multiple of 4 bytes. Points into the bytes it was read from.
struct BitmapPixels {
    int width = 0;
    int height = 0;
    const std::uint8_t* rows = nullptr;
};

// The bytes of one pixel row of a 24-bit bitmap `width` pixels wide: three a pixel, padded to a
// multiple of 4. Also the rows gluBuild2DMipmaps reads from it at GL_UNPACK_ALIGNMENT 4.
constexpr std::size_t bitmapRowBytes(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

// Reads the headers of a whole .bmp file. False, and *pixels untouched, unless it is an
// uncompressed 24-bit bitmap with a positive size, rows stored bottom first, and all its pixel
// rows inside the bytes given.
bool readBitmap24(const std::uint8_t* bytes, std::size_t size, BitmapPixels* pixels);

// The texture made from the bytes of a .bmp file, exactly as loadBitmapTexture makes it; 0 (and
// no OpenGL call) when readBitmap24 rejects them.
unsigned makeBitmapTexture(const std::uint8_t* bytes, std::size_t size);

} // namespace quillox
