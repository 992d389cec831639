// bitmap_file.h - Cairo surfaces to Windows device-independent bitmap files.
//
// The show reads these bytes as they are (see assets/bitmap_texture.h), so the layout is the
// classic one: a 14-byte file header, a 40-byte info header, no palette, rows bottom first,
// each padded to a multiple of 4 bytes. 24-bit rows are blue, green, red; 16-bit pixels are
// x-5-5-5 words (the uncompressed 16-bit format every reader knows), dithered from the 8-bit
// drawing. Same surface in, same bytes out: nothing depends on the time or the machine.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillox::pictures {

std::vector<std::uint8_t> encodeBitmap24(cairo_surface_t* surface);
std::vector<std::uint8_t> encodeBitmap16(cairo_surface_t* surface);

// Writes bytes to path; prints the reason and returns false on failure.
bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace quillox::pictures
