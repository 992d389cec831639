// draw_kit.cpp - colours, random numbers, fonts and shapes (see draw_kit.h).
#include "tools/pictures/draw_kit.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quillox::pictures {

// Supplies the picture code with colour arithmetic, repeatable random numbers, noise, fonts and
// shapes. The font cache is the one piece of file-level state that changes: faceFor fills it on
// first use, whether through useFont or loadFonts, and releaseFonts empties it so that fonts can
// be loaded again. Text helpers work with the font last set on the context. Shape helpers only add
// to the current path, leaving colour and fill or stroke to the caller.
Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A factor above 1 can push a channel past 1; Cairo clamps it when the colour is set.
Colour scale(Colour c, double factor) { return {c.r * factor, c.g * factor, c.b * factor}; }

void setColour(cairo_t* cr, Colour c, double alpha) {
    if (alpha >= 1.0)
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
    else
        cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// ---- random ------------------------------------------------------------------------------------

std::uint64_t Random::next() {
    // The state advances by an odd constant, so it passes through all 2^64 values before
    // repeating, whatever the seed. The lines below scramble a copy and leave the state alone.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result can
// be 0 but never 1.
double Random::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

double Random::range(double low, double high) { return low + (high - low) * uniform(); }

// Because uniform() stays below 1, a positive count gives 0 to count - 1.
int Random::below(int count) { return static_cast<int>(uniform() * count); }

double Random::gaussian() {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += uniform();
    // The sum has mean 2, and the square root of 3 brings its deviation to 1. Results stay within
    // about 3.46 either side of 0, so there are no far outliers.
    return (sum - 2.0) * 1.7320508; // variance of 4 uniforms is 1/3
}

// ---- noise ---------------------------------------------------------------------------------------

namespace {

double lattice(long x, long y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFFu) / 16777215.0;
}

double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

} // namespace

double valueNoise(double x, double y, std::uint32_t seed) {
    // Floor, not truncation, keeps the fraction in 0 to 1 for negative input: -0.25 lies in cell
    // -1 at 0.75.
    const double fx = std::floor(x), fy = std::floor(y);
    const long x0 = static_cast<long>(fx), y0 = static_cast<long>(fy);
    const double u = fade(x - fx), v = fade(y - fy);
    const double a = lattice(x0, y0, seed), b = lattice(x0 + 1, y0, seed);
    const double c = lattice(x0, y0 + 1, seed), d = lattice(x0 + 1, y0 + 1, seed);
    const double top = a + (b - a) * u, bottom = c + (d - c) * u;
    return top + (bottom - top) * v;
}

double fractalNoise(double x, double y, int octaves, std::uint32_t seed) {
    double sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(x, y, seed + static_cast<std::uint32_t>(o) * 7919u);
        total += amplitude;
        amplitude *= 0.5;
        // A factor just off 2 keeps the octaves' lattice lines from falling on top of each other.
        x *= 2.03;
        y *= 2.03;
    }
    // Dividing by the summed amplitudes, 1.75 for three octaves, keeps the result in 0 to 1.
    // octaves must be at least 1, or the divisor is zero.
    return sum / total;
}

double smoothstep(double low, double high, double x) {
    // low and high must differ. A value halfway between them gives 0.5.
    const double t = std::fmin(1.0, std::fmax(0.0, (x - low) / (high - low)));
    return t * t * (3 - 2 * t);
}

// ---- fonts ---------------------------------------------------------------------------------------

namespace {

struct FontFile {
    Font font;
    const char* path;
};

// Debian's fonts-courier-prime, fonts-dejavu-core and fonts-dejavu-extra (the condensed face),
// installed by scripts/install-deps.sh play.
const FontFile fontFiles[] = {
    {Font::Typewriter, "/usr/share/fonts/opentype/courier-prime/Courier Prime.otf"},
    {Font::TypewriterBold, "/usr/share/fonts/opentype/courier-prime/Courier Prime Bold.otf"},
    {Font::Sans, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {Font::SansBold, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {Font::SansCondensedBold, "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"},
    {Font::Mono, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {Font::MonoBold, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
    {Font::SerifBold, "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"},
};
constexpr int fontCount = sizeof(fontFiles) / sizeof(fontFiles[0]);

FT_Library library = nullptr;
// Shares its index with ftFaces and fontFiles.
cairo_font_face_t* faces[fontCount] = {};
FT_Face ftFaces[fontCount] = {};

cairo_font_face_t* faceFor(Font font) {
    // The enum value is the row number in fontFiles, so the rows must follow the enum's order.
    const int index = static_cast<int>(font);
    if (faces[index]) return faces[index];
    if (!library && FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "pictures: FreeType could not start\n");
        std::exit(1);
    }
    // A missing font ends the program, so callers never have to check for a null face.
    if (FT_New_Face(library, fontFiles[index].path, 0, &ftFaces[index]) != 0) {
        std::fprintf(stderr, "pictures: cannot open the font %s (run scripts/install-deps.sh)\n",
                     fontFiles[index].path);
        std::exit(1);
    }
    // Cairo doesn't take over the FreeType face, which has to outlive the Cairo one; ftFaces keeps
    // it for releaseFonts.
    faces[index] = cairo_ft_font_face_create_for_ft_face(ftFaces[index], 0);
    return faces[index];
}

} // namespace

void useFont(cairo_t* cr, Font font, double size) {
    cairo_set_font_face(cr, faceFor(font));
    cairo_set_font_size(cr, size);
    // Fixed rendering options: the result must not depend on the desktop's font settings.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Advances are then not rounded to whole pixels, so measured widths follow the font size
    // smoothly.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Opens every font up front, so a missing one shows before any drawing if this is called first.
void loadFonts() {
    for (const FontFile& file : fontFiles) faceFor(file.font);
}

void releaseFonts() {
    for (int i = 0; i < fontCount; ++i) {
        if (faces[i]) cairo_font_face_destroy(faces[i]);
        faces[i] = nullptr;
        // The FreeType faces stay until the library goes: Cairo may still cache glyphs of them.
    }
    // Drops Cairo's cached fonts while their FreeType faces still exist. Contexts and surfaces
    // must be destroyed before this call, and the FreeType faces and library can go only after it.
    cairo_debug_reset_static_data();
    for (int i = 0; i < fontCount; ++i) {
        if (ftFaces[i]) FT_Done_Face(ftFaces[i]);
        ftFaces[i] = nullptr;
    }
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

double textWidth(cairo_t* cr, const char* text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    // The advance, not the inked width, so spaces count and successive pieces can be placed end to
    // end.
    return extents.x_advance;
}

void centredText(cairo_t* cr, const char* text, double x, double baseline) {
    cairo_move_to(cr, x - textWidth(cr, text) / 2, baseline);
    cairo_show_text(cr, text);
}

// ---- shapes ---------------------------------------------------------------------------------------

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // Limits the radius to half the shorter side: 15 on a 100 by 20 box becomes 10, and the ends
    // are half circles.
    const double r = std::fmin(radius, std::fmin(w, h) / 2);
    cairo_new_sub_path(cr);
    // cairo_arc draws a straight line from the previous corner to its own start, which supplies
    // the sides; closing the path adds the last one.
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restores the scale but keeps the path, so a later stroke has an even width. Both radii must
    // be nonzero, as Cairo can't invert a zero scale.
    cairo_restore(cr);
}

// The caller owns the surface and must destroy it. Its RGB24 format is what the bitmap encoders
// and the cloud pattern access as 32-bit words.
cairo_surface_t* newSurface(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

} // namespace quillox::pictures
