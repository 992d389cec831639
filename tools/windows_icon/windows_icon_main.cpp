// quillox-windows-icon OUT.ico: the Windows program's icon, made from the show's smiley (bitmap
// 214) at several sizes, in the ICO format (see README.md).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "assets/bitmap_texture.h"
#include "platform/embedded_bitmaps.h"
#include "resources/bitmap_ids.h"

namespace {

constexpr int sizes[] = {16, 24, 32, 48, 64, 128};

void put16(std::vector<std::uint8_t>* out, unsigned value) {
    out->push_back(static_cast<std::uint8_t>(value & 0xFF));
    out->push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// One side x side image, BGRA rows bottom first: the smiley fitted into the square, each pixel the
// mean of the smiley's pixels it covers. Near-black pixels are the picture's background: clear.
std::vector<std::uint8_t> drawIcon(const quillox::BitmapPixels& smiley, int side) {
    const std::size_t stride = (static_cast<std::size_t>(smiley.width) * 3 + 3) & ~std::size_t{3};
    const int longest = smiley.width > smiley.height ? smiley.width : smiley.height;
    const double scale = static_cast<double>(longest) / side;   // smiley pixels per icon pixel
    const double left = (longest - smiley.width) / 2.0, bottom = (longest - smiley.height) / 2.0;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double sum[4] = {0, 0, 0, 0};
            int count = 0;
            const int x0 = static_cast<int>(std::floor(x * scale - left)), x1 = static_cast<int>(std::ceil((x + 1) * scale - left));
            const int y0 = static_cast<int>(std::floor(y * scale - bottom)), y1 = static_cast<int>(std::ceil((y + 1) * scale - bottom));
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    ++count;
                    if (sx < 0 || sy < 0 || sx >= smiley.width || sy >= smiley.height) continue;
                    const std::uint8_t* p = smiley.rows + stride * static_cast<std::size_t>(sy) + 3 * static_cast<std::size_t>(sx);
                    if (p[0] + p[1] + p[2] < 48) continue;   // the black around the face
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    sum[3] += 255;
                }
            }
            if (count == 0 || sum[3] == 0) continue;
            std::uint8_t* out = &bgra[(static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)) * 4];
            const double covered = sum[3] / 255;   // the pixels that are face, not background
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::lround(sum[c] / covered));
            out[3] = static_cast<std::uint8_t>(std::lround(sum[3] / count));
        }
    }
    return bgra;
}

// The image as an ICO entry: a BITMAPINFOHEADER of twice the height (colour then mask), the BGRA
// rows and the AND mask (set where fully transparent), rows padded to 4 bytes.
std::vector<std::uint8_t> iconEntry(const std::vector<std::uint8_t>& bgra, int side) {
    std::vector<std::uint8_t> entry;
    put32(&entry, 40);
    put32(&entry, static_cast<std::uint32_t>(side));
    put32(&entry, static_cast<std::uint32_t>(side * 2));
    put16(&entry, 1);
    put16(&entry, 32);
    for (int i = 0; i < 6; ++i) put32(&entry, 0);   // no compression, size, resolution, palette
    entry.insert(entry.end(), bgra.begin(), bgra.end());
    const std::size_t maskStride = ((static_cast<std::size_t>(side) + 31) / 32) * 4;
    for (int y = 0; y < side; ++y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        for (int x = 0; x < side; ++x)
            if (bgra[(static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)) * 4 + 3] == 0)
                row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        entry.insert(entry.end(), row.begin(), row.end());
    }
    return entry;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillox-windows-icon OUT.ico\n");
        return 2;
    }
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    quillox::BitmapPixels smiley;
    if (!quillox::findEmbeddedBitmap(quillox::smileyBitmap, &bytes, &size) || !quillox::readBitmap24(bytes, size, &smiley)) {
        std::fprintf(stderr, "quillox-windows-icon: bitmap 214 is missing or damaged\n");
        return 1;
    }
    constexpr int count = sizeof sizes / sizeof sizes[0];
    std::vector<std::vector<std::uint8_t>> entries;
    for (int side : sizes) entries.push_back(iconEntry(drawIcon(smiley, side), side));
    std::vector<std::uint8_t> file;
    put16(&file, 0);
    put16(&file, 1);   // an icon, not a cursor
    put16(&file, count);
    std::uint32_t offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        file.push_back(static_cast<std::uint8_t>(sizes[i]));
        file.push_back(static_cast<std::uint8_t>(sizes[i]));
        file.push_back(0);   // no palette
        file.push_back(0);
        put16(&file, 1);
        put16(&file, 32);
        put32(&file, static_cast<std::uint32_t>(entries[static_cast<std::size_t>(i)].size()));
        put32(&file, offset);
        offset += static_cast<std::uint32_t>(entries[static_cast<std::size_t>(i)].size());
    }
    for (const auto& entry : entries) file.insert(file.end(), entry.begin(), entry.end());
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "quillox-windows-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
