// main.cpp - quillox_pictures: draws every bitmap of the show and a contact sheet of them.
//
//   quillox_pictures [--ids "101 106 ..."] [--png DIR] [--verbose] OUT_DIR [CONTACT_SHEET.png]
//
// Writes OUT_DIR/<id>.bmp for every picture in the table below. --ids is the list the build
// expects; the tool stops with an error when it differs from its own table, so the build and
// the drawings cannot drift apart. --png also writes each picture as DIR/<id>.png for review;
// --verbose prints the time each picture took.
// Output depends on nothing but this program and the font files: no clock, no environment.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "resources/bitmap_ids.h"
#include "tools/pictures/bitmap_file.h"
#include "tools/pictures/draw_kit.h"
#include "tools/pictures/pictures.h"

namespace quillox::pictures {
namespace {

// The id names the output file, the size sets the surface handed to draw, and bitsPerPixel chooses
// the encoder: 16 takes the 16-bit one, other values the 24-bit one.
struct PictureEntry {
    unsigned id;
    int width;
    int height;
    int bitsPerPixel;
    void (*draw)(cairo_surface_t*);
};

// The order counts: --ids must list the same ids in the same sequence, and the contact sheet fills
// its cells in this order.
const PictureEntry pictureTable[] = {
    {greyPixelBitmap, 1, 1, 24, drawGreyPixel},
    {musiciansPhotoBitmap, 600, 450, 24, drawMusiciansPhoto},
    {titleWordBitmap, 512, 512, 24, drawTitleWord},
    {tintPixelBitmap, 1, 1, 24, drawTintPixel},
    {cloudPatternBitmap, 256, 256, 24, drawCloudPattern},
    {portraitFrameBitmap, 800, 657, 24, drawPortraitFrame},
    {dialogBannerBitmap, 255, 98, 16, drawDialogBanner},
    {beerLabelPhotoBitmap, 365, 343, 24, drawBeerLabelPhoto},
    {competitionsCardBitmap, 512, 512, 24, drawCompetitionsCard},
    {eventCardBitmap, 512, 512, 24, drawEventCard},
    {closingCardBitmap, 512, 512, 24, drawClosingCard},
    {earlierEventsSlideBitmap, 800, 600, 24, drawEarlierEventsSlide},
    {longTablePhotoBitmap, 640, 480, 24, drawLongTablePhoto},
    {snackTablePhotoBitmap, 640, 480, 24, drawSnackTablePhoto},
    {bigScreenPhotoBitmap, 800, 600, 24, drawBigScreenPhoto},
    {standingHallPhotoBitmap, 640, 480, 24, drawStandingHallPhoto},
    {monitorThrowPhotoBitmap, 640, 480, 24, drawMonitorThrowPhoto},
    {stagePhotoBitmap, 800, 600, 24, drawStagePhoto},
    {balconyPhotoBitmap, 640, 427, 24, drawBalconyPhoto},
    {smileyBitmap, 114, 110, 24, drawSmiley},
};
// Taken from the table, so a new entry also enlarges the result arrays, the work loop and the
// contact sheet.
constexpr int pictureCount = sizeof(pictureTable) / sizeof(pictureTable[0]);

// The list may come space- or semicolon-separated (a CMake list).
bool idsMatchTable(std::string list) {
    // The list is a copy, so the caller's string keeps its semicolons.
    for (char& c : list)
        if (c == ';') c = ' ';
    std::istringstream in(list);
    std::vector<unsigned> expected;
    // Reading stops at the first word that is not a number; one in the middle of the list leaves
    // the count short, and the check fails.
    for (unsigned id; in >> id;) expected.push_back(id);
    // The length is compared first, and the loop stops as soon as same is false, so expected is
    // never read past its end. The same ids in another order count as a mismatch.
    bool same = expected.size() == static_cast<std::size_t>(pictureCount);
    for (int i = 0; same && i < pictureCount; ++i) same = expected[static_cast<std::size_t>(i)] == pictureTable[i].id;
    if (!same) {
        std::fprintf(stderr, "quillox_pictures: the build asks for the ids \"%s\", but the tool draws", list.c_str());
        for (const PictureEntry& entry : pictureTable) std::fprintf(stderr, " %u", entry.id);
        std::fprintf(stderr, "\n");
    }
    return same;
}

// Thumbnails in a grid, each labelled with its id, size and depth.
bool writeContactSheet(const std::string& path, cairo_surface_t* const* surfaces) {
    const int columns = 5, cellWidth = 340, cellHeight = 290, thumbWidth = 320, thumbHeight = 256;
    // Rounds up, so a partly filled last row gets its space: 20 pictures need 4 rows, 21 would
    // need 5.
    const int rows = (pictureCount + columns - 1) / columns;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * cellWidth, rows * cellHeight);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.17);
    cairo_paint(cr);
    for (int i = 0; i < pictureCount; ++i) {
        const PictureEntry& entry = pictureTable[i];
        const double x0 = (i % columns) * cellWidth + (cellWidth - thumbWidth) / 2.0;
        const double y0 = (i / columns) * cellHeight + 8.0;
        // The smaller ratio keeps the whole picture inside the cell in its own proportions: 800 x
        // 600 gives min(0.4, 0.427) = 0.4, a thumbnail of 320 x 240. Small pictures are enlarged
        // the same way.
        double zoom = std::min(static_cast<double>(thumbWidth) / entry.width, static_cast<double>(thumbHeight) / entry.height);
        if (entry.width <= 4) zoom = 40; // show the flat colours as swatches
        const double w = entry.width * zoom, h = entry.height * zoom;
        const double x = x0 + (thumbWidth - w) / 2, y = y0 + (thumbHeight - h) / 2;
        cairo_save(cr);
        // The clip is set in sheet coordinates, before the move and the scaling. The restore below
        // removes all three, so the border and the label are drawn unclipped and unscaled.
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, zoom, zoom);
        cairo_set_source_surface(cr, surfaces[i], 0, 0);
        // Nearest keeps a one-pixel picture a flat swatch; a smoothing filter would blend its
        // edges with the transparency around it.
        cairo_pattern_set_filter(cairo_get_source(cr), entry.width <= 4 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        // Half a pixel out with a line one pixel wide, the border lies just outside the picture
        // and hides none of it.
        cairo_rectangle(cr, x - 0.5, y - 0.5, w + 1, h + 1);
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.42);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        char label[64];
        std::snprintf(label, sizeof label, "%u   %d x %d   %d bit", entry.id, entry.width, entry.height, entry.bitsPerPixel);
        useFont(cr, Font::SansBold, 14);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        centredText(cr, label, (i % columns) * cellWidth + cellWidth / 2.0, y0 + thumbHeight + 20);
    }
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(sheet, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    if (!written) std::fprintf(stderr, "quillox_pictures: cannot write %s\n", path.c_str());
    return written;
}

// Returns 0 on success, 1 when the ids differ or a file cannot be written, and 2 for a wrong
// number of paths.
int run(int argc, char** argv) {
    std::string ids, pngDir;
    bool verbose = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        // The test for a following argument keeps ++i from stepping past the end of argv.
        if (std::strcmp(argv[i], "--ids") == 0 && i + 1 < argc) ids = argv[++i];
        else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) pngDir = argv[++i];
        else if (std::strcmp(argv[i], "--verbose") == 0) verbose = true;
        else positional.emplace_back(argv[i]);
    }
    if (positional.empty() || positional.size() > 2) {
        std::fprintf(stderr, "usage: quillox_pictures [--ids \"101 106 ...\"] [--png DIR] [--verbose] OUT_DIR [CONTACT_SHEET.png]\n");
        return 2;
    }
    // Checked before anything is drawn, so a mismatch leaves no output behind. Without --ids the
    // check is skipped.
    if (!ids.empty() && !idsMatchTable(ids)) return 1;

    const auto start = std::chrono::steady_clock::now();
    // One slot per picture in each array. A worker writes only the slots of the indices it has
    // taken, so the arrays need no lock.
    cairo_surface_t* surfaces[pictureCount] = {};
    bool written[pictureCount] = {};
    double drawSeconds[pictureCount] = {};
    // Pictures are independent, so two workers share them; each picture's bytes depend only on
    // its own drawing, never on which worker drew it or when.
    loadFonts();
    std::atomic<int> next{0};
    auto work = [&]() {
        // The atomic increment hands each index to one worker only. Each worker stops at its first
        // index past the table, so with 20 pictures the counter ends at 22.
        for (int i = next++; i < pictureCount; i = next++) {
            const PictureEntry& entry = pictureTable[i];
            const auto drawStart = std::chrono::steady_clock::now();
            // The surface is kept after its files are written, because the contact sheet draws
            // from it.
            surfaces[i] = newSurface(entry.width, entry.height);
            entry.draw(surfaces[i]);
            drawSeconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - drawStart).count();
            const auto bytes = entry.bitsPerPixel == 16 ? encodeBitmap16(surfaces[i]) : encodeBitmap24(surfaces[i]);
            written[i] = writeFileBytes(positional[0] + "/" + std::to_string(entry.id) + ".bmp", bytes);
            // The PNG is tried only once the bitmap is written, and its failure marks the picture
            // as failed too.
            if (written[i] && !pngDir.empty()) {
                const std::string png = pngDir + "/" + std::to_string(entry.id) + ".png";
                written[i] = cairo_surface_write_to_png(surfaces[i], png.c_str()) == CAIRO_STATUS_SUCCESS;
                if (!written[i]) std::fprintf(stderr, "quillox_pictures: cannot write %s\n", png.c_str());
            }
        }
    };
    // The main thread is the second worker. The join must come before the arrays are read and the
    // fonts released, since the helper may still be drawing until then.
    std::thread helper(work);
    work();
    helper.join();
    bool ok = true;
    for (int i = 0; i < pictureCount; ++i) {
        // One failed picture makes the whole run fail, but the others have still been drawn and
        // tried.
        ok = ok && written[i];
        if (verbose) std::printf("  %u: %.3f s\n", pictureTable[i].id, drawSeconds[i]);
    }
    // The sheet is made only when every picture was written and a second path was given.
    if (ok && positional.size() == 2) ok = writeContactSheet(positional[1], surfaces);
    // The surfaces can go only now, after the contact sheet has used them.
    for (cairo_surface_t* surface : surfaces)
        if (surface) cairo_surface_destroy(surface);
    releaseFonts();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The summary appears only on success; the time includes loading the fonts and making the
    // contact sheet.
    if (ok) std::printf("quillox_pictures: %d pictures in %.2f s\n", pictureCount, seconds);
    return ok ? 0 : 1;
}

} // namespace
} // namespace quillox::pictures

int main(int argc, char** argv) { return quillox::pictures::run(argc, argv); }
