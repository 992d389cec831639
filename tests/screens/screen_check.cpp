// screen_check: judges a screenshot of the show against the frame `quillox --screenshot` drew.
//
//   screen_check SHOT.png REFERENCE.png AX AY AW AH [WX WY WW WH]
//
// A = where the picture must be on the screen, W = the window (the whole screen if not given),
// both from the top-left corner in pixels. Passes when
//  - everything of the window outside A is black (the bars),
//  - the bounding box of what is not black is A, to the pixel (the reference frame is chosen to be
//    bright to its edges, so a picture stretched, shrunk or off-centre shows at once), and
//  - inside A the screenshot is the reference scaled to A's size with linear filtering, within a
//    tolerance for the scaler's rounding; where A has the reference's own size, byte for byte.
// The mean difference allowed is 2 (of 255) unless SCREEN_CHECK_MEAN says otherwise: a picture drawn
// at the area's own size rather than scaled from the reference's differs a little more.
// With "-" for the reference (a live show, at no known time) only the first two are judged, with
// black meaning exactly 0: the show's darkest clear colour is not quite black.
// Prints what it measured on one line either way; exit status 0 pass, 1 fail, 2 bad use.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;   // top row first
    const unsigned char* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
};

bool readPng(const char* path, Picture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        std::fprintf(stderr, "screen_check: %s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "screen_check: %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

// What a linear-filtered copy of the reference to w x h shows at (x, y): pixel centres mapped onto
// pixel centres, as OpenGL samples.
void sampleScaled(const Picture& reference, int w, int h, int x, int y, double out[3]) {
    const double sx = std::clamp((x + 0.5) * reference.width / w - 0.5, 0.0, reference.width - 1.0);
    const double sy = std::clamp((y + 0.5) * reference.height / h - 0.5, 0.0, reference.height - 1.0);
    const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
    const int x1 = std::min(x0 + 1, reference.width - 1), y1 = std::min(y0 + 1, reference.height - 1);
    const double fx = sx - x0, fy = sy - y0;
    for (int c = 0; c < 3; ++c) {
        const double top = reference.at(x0, y0)[c] * (1 - fx) + reference.at(x1, y0)[c] * fx;
        const double bottom = reference.at(x0, y1)[c] * (1 - fx) + reference.at(x1, y1)[c] * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
}

int darkest = 12;   // the brightest channel a pixel may have and still count as black
bool dark(const unsigned char* pixel) { return std::max({pixel[0], pixel[1], pixel[2]}) <= darkest; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 7 && argc != 11) {
        std::fprintf(stderr, "usage: screen_check SHOT.png REFERENCE.png AX AY AW AH [WX WY WW WH]\n");
        return 2;
    }
    Picture shot, reference;
    const bool noReference = std::string(argv[2]) == "-";
    if (noReference) darkest = 0;
    if (!readPng(argv[1], &shot) || (!noReference && !readPng(argv[2], &reference))) return 2;
    const int ax = std::atoi(argv[3]), ay = std::atoi(argv[4]), aw = std::atoi(argv[5]), ah = std::atoi(argv[6]);
    int wx = 0, wy = 0, ww = shot.width, wh = shot.height;
    if (argc == 11) wx = std::atoi(argv[7]), wy = std::atoi(argv[8]), ww = std::atoi(argv[9]), wh = std::atoi(argv[10]);
    if (aw <= 0 || ah <= 0 || ax < wx || ay < wy || ax + aw > wx + ww || ay + ah > wy + wh || wx + ww > shot.width ||
        wy + wh > shot.height) {
        std::fprintf(stderr, "screen_check: the areas do not fit the %dx%d screenshot\n", shot.width, shot.height);
        return 2;
    }

    long barPixelsLit = 0;
    int left = wx + ww, right = -1, top = wy + wh, bottom = -1;
    double differenceSum = 0;
    long farPixels = 0;
    for (int y = wy; y < wy + wh; ++y) {
        for (int x = wx; x < wx + ww; ++x) {
            const unsigned char* pixel = shot.at(x, y);
            const bool inside = x >= ax && x < ax + aw && y >= ay && y < ay + ah;
            if (!dark(pixel)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                if (!inside) ++barPixelsLit;
            }
            if (!inside || noReference) continue;
            double expected[3];
            sampleScaled(reference, aw, ah, x - ax, y - ay, expected);
            double worst = 0;
            for (int c = 0; c < 3; ++c) {
                const double difference = std::fabs(pixel[c] - expected[c]);
                differenceSum += difference;
                worst = std::max(worst, difference);
            }
            if (worst > 48) ++farPixels;
        }
    }
    const double pixels = static_cast<double>(aw) * ah;
    const double meanDifference = differenceSum / (pixels * 3);
    const double farShare = static_cast<double>(farPixels) / pixels;
    const bool extentRight = left == ax && top == ay && right == ax + aw - 1 && bottom == ay + ah - 1;
    const char* allowedText = std::getenv("SCREEN_CHECK_MEAN");
    const double allowed = allowedText != nullptr ? std::atof(allowedText) : 2.0;
    const bool unscaled = aw == reference.width && ah == reference.height;
    const bool contentRight =
        noReference || (unscaled ? differenceSum == 0 : meanDifference <= allowed && farShare <= 0.02);
    const bool pass = barPixelsLit == 0 && extentRight && contentRight;
    std::printf("%s: picture %dx%d+%d+%d (expected %dx%d+%d+%d), lit bar pixels %ld, mean difference %.2f, "
                "pixels far off %.3f%%\n",
                pass ? "pass" : "FAIL", right - left + 1, bottom - top + 1, left, top, aw, ah, ax, ay, barPixelsLit,
                meanDifference, farShare * 100);
    return pass ? 0 : 1;
}
