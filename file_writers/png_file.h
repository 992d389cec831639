// png_file.h - writes RGB frames read back from OpenGL as PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace quillox {

// rows: bottom row first, as glReadPixels returns them; 3 bytes per pixel, tightly packed.
// Returns false and fills error when the file cannot be written.
bool writePngBottomUp(const std::string& path, int width, int height, const std::uint8_t* rows,
                      std::string* error);

} // namespace quillox
