// bitmap_fixture.h - small bitmap files built in the tests, independently of the tool's encoder.
#pragma once

#include <cstdint>
#include <vector>

namespace quillox::test {

struct Bgr {
    std::uint8_t b, g, r;
};

// A bottom-first 24-bit bitmap file; pixel(x, y) gives the colour with y = 0 the bottom row.
// Padding bytes are filled with 0xEE so that reading them as pixels shows.
template <typename PixelFn>
std::vector<std::uint8_t> makeBitmap24(int width, int height, PixelFn pixel);

// Little-endian field access for tests that break headers on purpose.
void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t getU32(const std::uint8_t* bytes, std::size_t offset);
std::uint16_t getU16(const std::uint8_t* bytes, std::size_t offset);

std::vector<std::uint8_t> bitmapHeaders(int width, int height, int bitsPerPixel, std::size_t pixelBytes);

template <typename PixelFn>
std::vector<std::uint8_t> makeBitmap24(int width, int height, PixelFn pixel) {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> bytes = bitmapHeaders(width, height, 24, rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::size_t written = 0;
        for (int x = 0; x < width; ++x, written += 3) {
            const Bgr c = pixel(x, y);
            bytes.push_back(c.b);
            bytes.push_back(c.g);
            bytes.push_back(c.r);
        }
        for (; written < rowBytes; ++written) bytes.push_back(0xEE);
    }
    return bytes;
}

} // namespace quillox::test
