/*
 * Writes a bottom-up RGB frame as an 8-bit PNG through libpng, flipping it by handing over row
 * pointers in reverse order instead of copying pixels. Errors inside libpng come back through
 * setjmp, and both outcomes meet at one clean-up path that destroys the libpng structs and closes
 * the file. Success is reported only after the close, because buffered bytes may not reach the
 * disk until then.
 */
#include "file_writers/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillox {

bool writePngBottomUp(const std::string& path, int width, int height, const std::uint8_t* rows,
                      std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Created before setjmp, so a jump back from libpng does not bypass the vector's destructor.
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    bool ok = png != nullptr && info != nullptr;
    // libpng reports an error by jumping back here with a nonzero value, which leads to the else
    // branch.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        const size_t stride = static_cast<size_t>(width) * 3;
        // With height 3, PNG row 0 points at source row 2, the top of the picture.
        for (int y = 0; y < height; ++y)
            rowPointers[static_cast<size_t>(y)] =
                const_cast<png_bytep>(rows + stride * static_cast<size_t>(height - 1 - y));
        png_set_rows(png, info, rowPointers.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    // A full disk shows up in the stream's error flag or in the final flush: keep the reason.
    int reason = std::ferror(file) != 0 ? errno : 0;
    if (std::fclose(file) != 0) {
        ok = false;
        if (reason == 0) reason = errno;
    }
    // If no system error was noted, reason is 0 and the message ends without a cause.
    if (!ok)
        *error = path + ": could not write the PNG file" + (reason != 0 ? std::string(": ") + std::strerror(reason) : "");
    return ok;
}

} // namespace quillox
