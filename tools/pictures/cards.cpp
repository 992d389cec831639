// cards.cpp - the text cards, the title word, the banner, the smiley, the cloud pattern and the
// two flat colours.
//
// NOTE: the 512 x 512 cards are stretched over a 4:3 screen by the show, so their lettering is
// set 3/4 as wide as it should look; on screen it comes out in the face's own proportions.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tools/pictures/draw_kit.h"
#include "tools/pictures/pictures.h"
#include "tools/pictures/squared_type.h"

namespace quillox::pictures {

namespace {

// Paints the pictures onto surfaces supplied by the caller. The three text cards pass a table of
// lines to typeCard, which centres the block and has typeLine strike it letter by letter; the
// title, banner and smiley are built up in layers, each painted over the one before. The clouds
// bypass Cairo's drawing calls and write pixel words computed from tiling noise. Fixed seeds feed
// the typewriter jitter and the clouds.
constexpr double screenSquash = 0.75;

// Takes channels as 0 to 255 and divides them down to Cairo's 0 to 1. The paint covers the whole
// surface, whatever its size.
void fillSurface(cairo_surface_t* surface, int r, int g, int b) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// ---- typewriter cards --------------------------------------------------------------------------

struct TypedLine {
    // Struck one byte at a time by typeLine, so every character must be a single byte.
    const char* text;
    double size;     // pixels
    bool bold;
    double advance;  // baseline to the next baseline, in multiples of size
};

// Types one line the way a worn typewriter does: each letter a little off the baseline and
// struck a little lighter or harder than its neighbours.
void typeLine(cairo_t* cr, const TypedLine& line, double centreX, double baseline, Random& random) {
    useFont(cr, line.bold ? Font::TypewriterBold : Font::Typewriter, line.size);
    // The width depends on the font and size just selected, so useFont has to come first.
    double x = centreX - textWidth(cr, line.text) / 2;
    // The second element stays zero and ends the one-letter string for Cairo.
    char glyph[2] = {0, 0};
    for (const char* c = line.text; *c; ++c) {
        glyph[0] = *c;
        // At size 50 one standard deviation is 0.6 units. The lift is added to the baseline afresh
        // for each letter, so the line doesn't drift. Each letter takes its lift and then its ink
        // from the same generator; swapping the two draws would change the whole card.
        const double lift = random.gaussian() * line.size * 0.012;
        const double ink = 0.86 + 0.14 * random.uniform();
        // Alpha over the black ground turns white into a slightly darker grey.
        cairo_set_source_rgba(cr, 1, 1, 1, ink);
        cairo_move_to(cr, x, baseline + lift);
        cairo_show_text(cr, glyph);
        x += textWidth(cr, glyph);
    }
}

// Needs at least one line, since the first line's size places the block. centreX is in surface
// pixels.
void typeCard(cairo_surface_t* surface, const TypedLine* lines, int count, double centreX,
              std::uint64_t seed) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const double height = cairo_image_surface_get_height(surface);
    double block = 0;
    // The last line has nothing below it, so its advance is left out of the block's height.
    for (int i = 0; i + 1 < count; ++i) block += lines[i].size * lines[i].advance;
    // Letters stand above their baseline, so the first one is moved down by 0.3 of its size. For
    // the closing card at height 512 the block is 186.9, giving 162.55 + 7.8 = 170.35.
    double baseline = (height - block) / 2 + lines[0].size * 0.3;
    // One generator serves all lines, so adding a letter changes the jitter of everything after
    // it.
    Random random(seed);
    // Moving before scaling keeps centreX in surface pixels and squeezes the text about that
    // point, which is why lines are centred on 0 below. In the other order a centre of 256 would
    // land at 192.
    cairo_translate(cr, centreX, 0);
    cairo_scale(cr, screenSquash, 1);
    for (int i = 0; i < count; ++i) {
        typeLine(cr, lines[i], 0, baseline, random);
        baseline += lines[i].size * lines[i].advance;
    }
    cairo_destroy(cr);
}

} // namespace

void drawEventCard(cairo_surface_t* surface) {
    // The show slides this card in with its left eighth off screen, so its text is centred on
    // the part that is seen.
    static const TypedLine lines[] = {
        {"VELMORA 2005", 50, true, 1.25},
        {"a computer-art gathering", 22, false, 2.4},
        {"19 - 21 August 2005", 27, true, 1.5},
        {"Brennholm Sports Hall", 24, false, 1.3},
        {"Lake Orvessa", 24, false, 2.3},
        {"three days - one hall", 20, false, 1.3},
        {"bring your computer", 20, false, 1.0},
    };
    // With 64 of 512 columns hidden, the middle of the visible part is (64 + 512) / 2 = 288.
    typeCard(surface, lines, sizeof(lines) / sizeof(lines[0]), 288, 183);
}

void drawCompetitionsCard(cairo_surface_t* surface) {
    static const TypedLine lines[] = {
        {"- COMPETITIONS -", 32, true, 1.9},
        {"pc demo", 25, false, 1.42},
        {"64k intro", 25, false, 1.42},
        {"4k intro", 25, false, 1.42},
        {"oldskool demo", 25, false, 1.42},
        {"tracked music", 25, false, 1.42},
        {"streamed music", 25, false, 1.42},
        {"pixel graphics", 25, false, 1.42},
        {"rendered graphics", 25, false, 1.42},
        {"photo", 25, false, 1.42},
        {"wild", 25, false, 1.0},
    };
    // The block is 60.8 + 9 * 35.5 = 380.3 high, which puts the first baseline near 75 on a
    // 512-high surface. Each further entry of this size moves it up by about 18.
    typeCard(surface, lines, sizeof(lines) / sizeof(lines[0]), 256, 182);
}

void drawClosingCard(cairo_surface_t* surface) {
    static const TypedLine lines[] = {
        {"that's all for now.", 26, false, 2.3},
        {"more information:", 22, false, 1.35},
        {"www.example.org/velmora", 25, true, 2.6},
        {"see you at the party", 24, false, 1.35},
        {"and have a good trip!", 24, false, 1.0},
    };
    typeCard(surface, lines, sizeof(lines) / sizeof(lines[0]), 256, 197);
}

// ---- title word and banner -----------------------------------------------------------------------

void drawTitleWord(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const char* word = "VELMORA";
    const double height = 56;
    const double width = squaredTextWidth(word, height);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Centred for a 512 by 512 surface; the size is fixed here rather than read from the surface.
    squaredText(cr, word, (512 - width) / 2, (512 - height) / 2, height);
    cairo_destroy(cr);
}

void drawDialogBanner(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);

    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.05, 0.06, 0.16);
    cairo_pattern_add_color_stop_rgb(sky, 0.62, 0.02, 0.02, 0.06);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.0, 0.0, 0.0);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    // The context took its own reference in cairo_set_source, so this gives up only the local one.
    cairo_pattern_destroy(sky);

    // A low glow behind the title, like the hall lights seen through haze.
    cairo_pattern_t* glow = cairo_pattern_create_radial(width * 0.5, 34, 2, width * 0.5, 34, 120);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.55, 0.15, 0.28);
    // Same colour as the centre but fully transparent. Cairo extends the last stop beyond the
    // outer circle, so any alpha left here would tint the whole banner.
    cairo_pattern_add_color_stop_rgba(glow, 1, 1.0, 0.55, 0.15, 0.0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);

    // Perspective floor grid under the title.
    cairo_set_line_width(cr, 1);
    // The lines are 6 pixels apart at y 58 and 40 apart at the bottom edge, so they fan out from
    // the vertical one at i = 0.
    for (int i = -12; i <= 12; ++i) {
        cairo_move_to(cr, width / 2.0 + i * 6, 58);
        cairo_line_to(cr, width / 2.0 + i * 40, height);
    }
    // y moves by the old step before the step grows, giving 60, 62, 64.9, 69.1 and so on: gaps
    // widen toward the viewer.
    for (double y = 60, step = 2; y < height; y += step, step *= 1.45) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, width, y);
    }
    cairo_set_source_rgba(cr, 0.35, 0.45, 1.0, 0.22);
    // Both sets of lines are stroked as one path, so crossings are blended once and don't show as
    // brighter dots.
    cairo_stroke(cr);

    const double capHeight = 18;
    const double titleWidth = squaredTextWidth("VELMORA 2005", capHeight);
    const double left = (width - titleWidth) / 2;
    // Measured with the trailing space, so the year, drawn separately in its own colour, starts
    // after the word gap.
    const double split = squaredTextWidth("VELMORA ", capHeight);
    // The shadow goes down first, 1.5 pixels right and below, and the title then covers most of
    // it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    squaredText(cr, "VELMORA 2005", left + 1.5, 15.5, capHeight);
    cairo_set_source_rgb(cr, 1, 1, 1);
    squaredText(cr, "VELMORA", left, 14, capHeight);
    cairo_set_source_rgb(cr, 1.0, 0.62, 0.16);
    squaredText(cr, "2005", left + split, 14, capHeight);

    useFont(cr, Font::SansBold, 12);
    cairo_set_source_rgb(cr, 0.92, 0.94, 1.0);
    centredText(cr, "Quillox by Tarnel", width / 2.0, 57);
    useFont(cr, Font::Sans, 9);
    cairo_set_source_rgb(cr, 0.70, 0.74, 0.86);
    centredText(cr, "code rook  -  music vesper  -  graphics moth", width / 2.0, 75);
    centredText(cr, "the invitation intro", width / 2.0, 88);
    cairo_destroy(cr);
}

// ---- smiley ------------------------------------------------------------------------------------------

void drawSmiley(cairo_surface_t* surface) {
    const double width = cairo_image_surface_get_width(surface);
    const double height = cairo_image_surface_get_height(surface);
    // The 4-pixel margin leaves room for the outline, which reaches 1 pixel beyond the radius.
    const double cx = width / 2, cy = height / 2, r = std::fmin(width, height) / 2 - 4;
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);

    // The inner circle sits up and to the left of the centre, which places the highlight there and
    // makes the disc look round.
    cairo_pattern_t* face = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r * 1.05);
    cairo_pattern_add_color_stop_rgb(face, 0.0, 1.0, 0.97, 0.55);
    cairo_pattern_add_color_stop_rgb(face, 0.45, 1.0, 0.86, 0.10);
    cairo_pattern_add_color_stop_rgb(face, 1.0, 0.85, 0.55, 0.0);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source(cr, face);
    // Keeps the circle as the current path, so the outline below can stroke it.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(face);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgb(cr, 0.55, 0.32, 0.0);
    cairo_stroke(cr);

    cairo_set_source_rgb(cr, 0.08, 0.05, 0.0);
    ellipsePath(cr, cx - r * 0.33, cy - r * 0.28, r * 0.11, r * 0.2);
    ellipsePath(cr, cx + r * 0.33, cy - r * 0.28, r * 0.11, r * 0.2);
    cairo_fill(cr);
    cairo_set_line_width(cr, r * 0.11);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Cairo's y axis points down, so these angles sweep through the lower half of the circle and
    // the mouth smiles. Filling the eyes has already cleared the path, so no line leads into the
    // arc.
    cairo_arc(cr, cx, cy + r * 0.02, r * 0.58, M_PI * 0.18, M_PI * 0.82);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

// ---- cloud pattern ----------------------------------------------------------------------------------

namespace {

// Value noise on a lattice that wraps every `period` cells, so the picture tiles.
double latticeValue(int x, int y, int period, std::uint32_t seed) {
    // The remainder of a negative number is negative in C++, hence the second step: with period 4,
    // -1 becomes 3. A coordinate of 4 becomes 0, so the right edge shares the left edge's values.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFFu) / 16777215.0;
}

// Slope and curvature are zero at both 0 and 1, so neighbouring cells meet without visible
// creases.
double smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// u and v are fractions of the picture. At u = 1 the cell index equals the period and wraps to 0,
// so opposite edges match.
double periodicNoise(double u, double v, int period, std::uint32_t seed) {
    const double x = u * period, y = v * period;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = smooth(x - x0), fy = smooth(y - y0);
    const double a = latticeValue(x0, y0, period, seed), b = latticeValue(x0 + 1, y0, period, seed);
    const double c = latticeValue(x0, y0 + 1, period, seed), d = latticeValue(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

double periodicFractal(double u, double v, int basePeriod, int octaves, std::uint32_t seed) {
    double sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // Whole doublings keep every octave tiling: base 4 with five octaves uses periods 4, 8,
        // 16, 32 and 64. A fractional factor would leave a seam.
        sum += amplitude * periodicNoise(u, v, basePeriod << o, seed + static_cast<std::uint32_t>(o) * 101u);
        total += amplitude;
        amplitude *= 0.5;
    }
    return sum / total;
}

} // namespace

// Expects a square surface, since the width serves as the size in both directions.
void drawCloudPattern(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int size = cairo_image_surface_get_width(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < size; ++x) {
            const double u = static_cast<double>(x) / size, v = static_cast<double>(y) / size;
            const double shape = periodicFractal(u, v, 4, 5, 131);
            const double tone = periodicFractal(u, v, 8, 3, 977);
            // Noise below 0.47 is clear black and above 0.72 full cloud, with a soft edge between.
            const double cover = smoothstep(0.47, 0.72, shape);
            // The second noise shades the cloud between 0.55 and 1 of its cover, so the result
            // stays within 0 to 1 and the level fits in a byte.
            const double light = cover * (0.55 + 0.45 * smoothstep(0.35, 0.65, tone));
            const auto level = static_cast<std::uint32_t>(std::lround(light * 255.0));
            row[x] = (level << 16) | (level << 8) | level;
        }
    }
    // Tells Cairo that the pixels changed behind its back, so later drawing doesn't use stale
    // contents.
    cairo_surface_mark_dirty(surface);
}

// ---- flat colours ----------------------------------------------------------------------------------

void drawGreyPixel(cairo_surface_t* surface) { fillSurface(surface, 55, 55, 55); }
void drawTintPixel(cairo_surface_t* surface) { fillSurface(surface, 238, 243, 245); }

} // namespace quillox::pictures
