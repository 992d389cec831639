// quillox-icon OUT.png: the desktop icon, the show's smiley (bitmap 214) centred on a 128 x 128
// black square, taken from the bitmaps built into the program.
#include <cstdio>
#include <string>
#include <vector>

#include "assets/bitmap_texture.h"
#include "file_writers/png_file.h"
#include "platform/embedded_bitmaps.h"
#include "resources/bitmap_ids.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillox-icon OUT.png\n");
        return 2;
    }
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    quillox::BitmapPixels smiley;
    if (!quillox::findEmbeddedBitmap(quillox::smileyBitmap, &bytes, &size) || !quillox::readBitmap24(bytes, size, &smiley)) {
        std::fprintf(stderr, "quillox-icon: bitmap 214 is missing or damaged\n");
        return 1;
    }
    constexpr int side = 128;
    std::vector<std::uint8_t> rgb(side * side * 3, 0);
    const int left = (side - smiley.width) / 2, bottom = (side - smiley.height) / 2;
    // Bitmap rows are padded to a multiple of four bytes, so the step between rows can exceed
    // width * 3: a width of 50 gives 150 + 3 = 153, rounded down to 152. The rows of rgb have no
    // padding.
    const std::size_t stride = (static_cast<std::size_t>(smiley.width) * 3 + 3) & ~std::size_t{3};
    // y counts up from the bottom row of the square, the order writePngBottomUp takes, so rows are
    // copied without flipping. Pixels outside the picture keep the zero fill, which is black.
    for (int y = 0; y < smiley.height && bottom + y < side; ++y) {
        for (int x = 0; x < smiley.width && left + x < side; ++x) {
            const std::uint8_t* bgr = smiley.rows + stride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
            std::uint8_t* out = &rgb[(static_cast<std::size_t>(bottom + y) * side + static_cast<std::size_t>(left + x)) * 3];
            // The bitmap stores blue first and the output red first, so the outer two bytes change
            // places.
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
        }
    }
    std::string error;
    if (!quillox::writePngBottomUp(argv[1], side, side, rgb.data(), &error)) {
        std::fprintf(stderr, "quillox-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
