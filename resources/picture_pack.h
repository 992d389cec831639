// picture_pack.h - a bitmap file stored compressed, as the program carries its pictures.
//
// A pack holds the bitmap's headers as they are and its pixel rows compressed, in the order the
// file stores them (bottom row first), and unpacks to the very bytes of the file it was made
// from. Two codecs:
//   WebP lossless (libwebp): 24-bit pictures, a third of zlib's size on photographs;
//   zlib with PNG's row filters (green first taken from blue and red): any depth (the 16-bit dialog banner), and every picture where
//     there is no libwebp to link (the Windows build: Debian has no MinGW libwebp).
// The Linux build packs with both and carries the smaller; tools/picture_pack makes the packs.
//
// Layout, little-endian: "QPK1", codec (1 byte), bytes per pixel (1), 2 zero bytes, the file's
// size, the pixel rows' offset (= the headers' size), width, rows and bytes per row (4 bytes
// each); the headers; the codec's data to the end.
//
// Any thread; no global state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillox {

enum class PackCodec : std::uint8_t { WebpLossless = 1, FilteredZlib = 2 };

// Whether this build can pack and unpack WebP (it was built with libwebp).
bool packCanUseWebp();

// The file's size once unpacked; 0 when `pack` is not a pack this build can unpack.
std::size_t unpackedSize(const std::uint8_t* pack, std::size_t size);

// Unpacks into out, which holds unpackedSize() bytes. False (out's contents unspecified) when the
// pack is damaged or its codec is not in this build.
bool unpackPicture(const std::uint8_t* pack, std::size_t size, std::uint8_t* out);

// A compressor to the zlib format for FilteredZlib packs: zlib's own at level 9 unless given
// (the build's tool gives Zopfli's, slower and smaller, which zlib unpacks the same).
using Deflate = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)>;

// Packs a whole uncompressed .bmp file (16 or 24 bits per pixel, rows bottom first, padding
// bytes zero for WebP) with codec; empty when the file is not such a bitmap or the codec is not
// in this build. For the build's tool and for tests.
std::vector<std::uint8_t> packPicture(const std::uint8_t* bmp, std::size_t size, PackCodec codec,
                                      const Deflate& deflate = nullptr);

} // namespace quillox
