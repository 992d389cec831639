// bitmap_file.cpp - the bitmap encoders (see bitmap_file.h).
#include "tools/pictures/bitmap_file.h"

#include <cstdio>

namespace quillox::pictures {

namespace {

// Turns a Cairo image surface into the bytes of an uncompressed bitmap and writes finished bytes
// to disk. Both encoders flush the surface, work out the padded row size, let headers() emit the
// first 54 bytes, then append pixels from the surface's last row up to its first. Header fields go
// through put16 and put32, so they come out little-endian on any host. writeFileBytes stands apart
// and knows nothing of the format.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
}

// Low half first: 0x12345678 goes out as 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFFu);
    put16(out, value >> 16);
}

// rowBytes has to be the padded row size, because both the file size and the pixel size are
// computed from it. The returned vector already has room for the pixels, so the encoders can
// append without reallocating.
std::vector<std::uint8_t> headers(int width, int height, int bitsPerPixel, std::size_t rowBytes) {
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(height));
    const std::uint32_t offset = 14 + 40;
    std::vector<std::uint8_t> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + pixelBytes);     // file size
    put32(out, 0);                       // reserved
    put32(out, offset);                  // pixel data offset
    put32(out, 40);                      // info header size
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height)); // positive: bottom row first
    put16(out, 1);                       // planes
    put16(out, static_cast<unsigned>(bitsPerPixel));
    put32(out, 0);                       // uncompressed
    put32(out, pixelBytes);
    put32(out, 2835);                    // 72 dots per inch, both ways
    put32(out, 2835);
    put32(out, 0);                       // no palette
    put32(out, 0);
    return out;
}

// Cairo keeps RGB24 pixels as native 32-bit words 0x00RRGGBB.
std::uint32_t pixelAt(const unsigned char* data, int stride, int x, int y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    return row[x];
}

} // namespace

std::vector<std::uint8_t> encodeBitmap24(cairo_surface_t* surface) {
    // Finishes any pending drawing before the pixels are read directly from memory.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and gets 16, while a width of 4
    // needs 12 and stays at 12.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> out = headers(width, height, 24, rowBytes);
    // The positive height in the header promises the bottom row first, so y counts down.
    for (int y = height - 1; y >= 0; --y) {
        std::size_t written = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixelAt(data, stride, x, y);
            out.push_back(static_cast<std::uint8_t>(p & 0xFFu));
            out.push_back(static_cast<std::uint8_t>((p >> 8) & 0xFFu));
            out.push_back(static_cast<std::uint8_t>((p >> 16) & 0xFFu));
            written += 3;
        }
        for (; written < rowBytes; ++written) out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> encodeBitmap16(cairo_surface_t* surface) {
    // A 4x4 ordered dither hides the 5-bit banding in the banner's gradients.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 2 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> out = headers(width, height, 16, rowBytes);
    auto to5 = [](unsigned channel, int threshold) {
        // The threshold adds up to 15/16 of a step before the division rounds down. Channel 128 is
        // 15.56 steps, so thresholds 0 to 7 give 15 and 8 to 15 give 16. Pure 0 and 255 stay at 0
        // and 31 under every threshold, so flat black and white get no speckle.
        const unsigned v = (channel * 31u * 16u + static_cast<unsigned>(threshold) * 255u) / (255u * 16u);
        return v > 31u ? 31u : v;
    };
    for (int y = height - 1; y >= 0; --y) {
        std::size_t written = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixelAt(data, stride, x, y);
            const int t = bayer[y & 3][x & 3];
            const unsigned r = to5((p >> 16) & 0xFFu, t);
            const unsigned g = to5((p >> 8) & 0xFFu, t);
            const unsigned b = to5(p & 0xFFu, t);
            // Five bits each for red, green and blue, leaving bit 15 clear.
            put16(out, (r << 10) | (g << 5) | b);
            written += 2;
        }
        for (; written < rowBytes; ++written) out.push_back(0);
    }
    return out;
}

bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered data may reach the disk only at the close, so its result counts too; the file is
    // closed even after a short write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: could not write the whole file\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace quillox::pictures
