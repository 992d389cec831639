// draw_kit.h - small drawing helpers shared by every picture: colours, a seeded random source,
// fonts and a few Cairo shapes.
//
// Everything here is deterministic: the random source is seeded per picture and fonts are
// loaded from fixed files of Debian's font packages (not chosen by fontconfig), so the same
// tool draws the same bytes on every machine with the same packages.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace quillox::pictures {

struct Colour {
    double r = 0, g = 0, b = 0;
};

inline Colour rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
Colour mix(Colour a, Colour b, double t);
Colour scale(Colour c, double factor);
void setColour(cairo_t* cr, Colour c, double alpha = 1.0);

// splitmix64: tiny, seedable, identical everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform();                          // [0, 1)
    double range(double low, double high);     // [low, high)
    int below(int count);                      // 0 .. count-1
    double gaussian();                         // mean 0, deviation 1 (sum of uniforms)

private:
    std::uint64_t state_;
};

// Smooth value noise in [0, 1] and a sum of octaves of it (each half the size of the last).
double valueNoise(double x, double y, std::uint32_t seed);
double fractalNoise(double x, double y, int octaves, std::uint32_t seed);
double smoothstep(double low, double high, double x);

enum class Font { Typewriter, TypewriterBold, Sans, SansBold, SansCondensedBold, Mono, MonoBold, SerifBold };
// Selects the font at the given pixel size. Exits with a message if the font file is missing.
void useFont(cairo_t* cr, Font font, double size);
// Opens every font up front: drawing threads then only read them.
void loadFonts();
void releaseFonts();

// Draws text with its horizontal centre at x and its baseline at y.
void centredText(cairo_t* cr, const char* text, double x, double baseline);
double textWidth(cairo_t* cr, const char* text);

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius);
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);

// A new RGB image surface filled black, and one for drawing with a Cairo context on it.
cairo_surface_t* newSurface(int width, int height);

} // namespace quillox::pictures
