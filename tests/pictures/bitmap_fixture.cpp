/*
 * Builds the 54 header bytes of an uncompressed bitmap file and reads or writes its little-endian
 * fields one byte at a time, so the result does not depend on the machine's byte order.
 */
#include "tests/pictures/bitmap_fixture.h"

namespace quillox::test {

void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* bytes, std::size_t offset) {
    // Each byte is widened to unsigned before its shift; a byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t getU16(const std::uint8_t* bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::vector<std::uint8_t> bitmapHeaders(int width, int height, int bitsPerPixel, std::size_t pixelBytes) {
    // 14 bytes of file header and 40 of info header; fields not set below stay zero, compression
    // among them.
    std::vector<std::uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putU32(bytes, 2, static_cast<std::uint32_t>(54 + pixelBytes));
    putU32(bytes, 10, 54);
    putU32(bytes, 14, 40);
    putU32(bytes, 18, static_cast<std::uint32_t>(width));
    putU32(bytes, 22, static_cast<std::uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<std::uint8_t>(bitsPerPixel);
    putU32(bytes, 34, static_cast<std::uint32_t>(pixelBytes));
    return bytes;
}

} // namespace quillox::test
