// bitmap_texture.cpp - bitmap files to mipmapped textures (see bitmap_texture.h).
#include "assets/bitmap_texture.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glext.h>   // GL_BGR: OpenGL 1.2, beyond what some systems' gl.h declares

#include "platform/embedded_bitmaps.h"

namespace quillox {

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::size_t infoHeaderSize = 40;  // the smallest header with the fields we read
// Far above any picture of the show, and small enough that no size computation can overflow.
constexpr std::int32_t largestSide = 16384;

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::int32_t readI32(const std::uint8_t* p) { return static_cast<std::int32_t>(readU32(p)); }

} // namespace

bool readBitmap24(const std::uint8_t* bytes, std::size_t size, BitmapPixels* pixels) {
    if (!bytes || size < fileHeaderSize + infoHeaderSize) return false;
    if (bytes[0] != 'B' || bytes[1] != 'M') return false;
    const std::uint32_t pixelOffset = readU32(bytes + 10);
    const std::uint8_t* info = bytes + fileHeaderSize;
    const std::uint32_t infoSize = readU32(info);
    const std::int32_t width = readI32(info + 4);
    const std::int32_t height = readI32(info + 8);
    const std::uint16_t planes = readU16(info + 12);
    const std::uint16_t bitsPerPixel = readU16(info + 14);
    const std::uint32_t compression = readU32(info + 16);
    if (infoSize < infoHeaderSize || infoSize > size - fileHeaderSize) return false;
    // NOTE: a negative height (rows stored top first) is refused rather than flipped: every
    // picture of the show is stored bottom first, and t = 0 must be its bottom row.
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide) return false;
    if (planes != 1 || bitsPerPixel != 24 || compression != 0) return false;
    const std::size_t pixelBytes = bitmapRowBytes(width) * static_cast<std::size_t>(height);
    if (pixelOffset < fileHeaderSize + infoSize || pixelOffset > size || size - pixelOffset < pixelBytes)
        return false;
    pixels->width = width;
    pixels->height = height;
    pixels->rows = bytes + pixelOffset;
    return true;
}

unsigned makeBitmapTexture(const std::uint8_t* bytes, std::size_t size) {
    BitmapPixels pixels;
    if (!readBitmap24(bytes, size, &pixels)) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    // Rows are padded to 4 bytes in the file, so alignment 4 reads them without skew.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GLU rescales sides that are not powers of two before building the chain down to 1 x 1.
    // NOTE: its result is not looked at: a failed upload leaves a texture without an image,
    // which draws untextured, the same as the name 0 the scenes already cope with.
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, pixels.width, pixels.height, GL_BGR, GL_UNSIGNED_BYTE,
                      pixels.rows);
    return name;
}

unsigned loadBitmapTexture(unsigned id) {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    if (!findEmbeddedBitmap(id, &bytes, &size)) return 0;
    return makeBitmapTexture(bytes, size);
}

} // namespace quillox
