// squared_type.cpp - the squared letters (see squared_type.h).
#include "tools/pictures/squared_type.h"

#include <cmath>

#include "tools/pictures/draw_kit.h"

namespace quillox::pictures {

namespace {

// Draws a small set of capitals and digits from bars, rounded rings and strokes cut off at the
// letter's box, in the context's current source. All sizes are fractions of the cap height, so
// text scales as a whole. Measuring and drawing use the same glyph widths and gap, which keeps the
// measured width true to what is drawn; change them together.
constexpr double strokeRatio = 0.22;  // bar thickness per cap height
constexpr double gapRatio = 0.22;     // space between letters per cap height

// Widths are multiples of the cap height. A character without a shape in drawGlyph() still takes
// up room here and leaves a blank.
double glyphWidth(char c) {
    switch (c) {
    case 'M': return 1.22;
    case 'O': return 1.05;
    case 'V': case 'A': case 'R': return 1.0;
    case 'E': case 'L': return 0.82;
    case '0': case '2': case '5': return 0.78;
    case ' ': return 0.45;
    default: return 0.8;
    }
}

// A rounded-square ring whose right-hand opening (or other cut) is removed by the caller's clip.
void ringPath(cairo_t* cr, double x, double y, double w, double h, double t) {
    // At cap height 100 the bar is 22 thick, the outer radius 28.6 and the inner one 11. The path
    // is only built here; it needs an even-odd fill to leave the middle open.
    const double r = t * 1.3;
    roundedRectangle(cr, x, y, w, h, r);
    roundedRectangle(cr, x + t, y + t, w - 2 * t, h - 2 * t, r - t * 0.8);
}

void fillEvenOdd(cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    // The winding rule must come back, because letters such as E fill overlapping bars in one go
    // and even-odd would punch holes where they cross.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Strokes a polyline with flat ends cut by the glyph's box.
void clippedStroke(cairo_t* cr, double x, double y, double w, double h, double t,
                   const double* points, int count) {
    // points holds x, y pairs and count is the number of points, not of values.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_line_width(cr, t);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    cairo_move_to(cr, points[0], points[1]);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[2 * i], points[2 * i + 1]);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawGlyph(cairo_t* cr, char c, double x, double y, double w, double h, double t) {
    switch (c) {
    case 'O':
    case '0':
        ringPath(cr, x, y, w, h, t);
        fillEvenOdd(cr);
        break;
    case 'E':
        cairo_rectangle(cr, x, y, t, h);
        cairo_rectangle(cr, x, y, w, t);
        cairo_rectangle(cr, x, y + h / 2 - t / 2, w * 0.86, t);
        cairo_rectangle(cr, x, y + h - t, w, t);
        cairo_fill(cr);
        break;
    case 'L':
        cairo_rectangle(cr, x, y, t, h);
        cairo_rectangle(cr, x, y + h - t, w, t);
        cairo_fill(cr);
        break;
    case 'V': {
        // The arms start above the box and the mitred tip reaches below it, so the clip leaves
        // flat ends on the cap line and the baseline.
        const double p[] = {x + t * 0.6, y - t, x + w / 2, y + h - t * 0.35, x + w - t * 0.6, y - t};
        clippedStroke(cr, x, y, w, h, t * 1.05, p, 3);
        break;
    }
    case 'M': {
        cairo_rectangle(cr, x, y, t, h);
        cairo_rectangle(cr, x + w - t, y, t, h);
        cairo_fill(cr);
        const double p[] = {x + t / 2, y + t * 0.2, x + w / 2, y + h * 0.62, x + w - t / 2, y + t * 0.2};
        clippedStroke(cr, x, y, w, h, t * 0.95, p, 3);
        break;
    }
    case 'A':
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        // This second rectangle, under the even-odd rule, cuts the space between the legs out of
        // the clip.
        cairo_rectangle(cr, x + t, y + h * 0.5, w - 2 * t, h * 0.5);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        // The ring is 3t taller than the letter, which puts its bottom bar and lower corners
        // outside the clip. Only the rounded top and the two legs remain.
        ringPath(cr, x, y, w, h + 3 * t, t);
        fillEvenOdd(cr);
        cairo_restore(cr);
        // Drawn after the restore, since the clip had removed the very area the crossbar spans.
        cairo_rectangle(cr, x, y + h * 0.5, w, t);
        cairo_fill(cr);
        break;
    case 'R': {
        const double bowl = h * 0.58;
        ringPath(cr, x, y, w, bowl, t);
        fillEvenOdd(cr);
        // The full-height stem also squares off the rounded left corners of the bowl.
        cairo_rectangle(cr, x, y, t, h);
        cairo_fill(cr);
        // The leg starts inside the bowl's lower bar so the two join, and runs past the box so the
        // clip trims its foot.
        const double p[] = {x + w * 0.38, y + bowl - t * 0.6, x + w + t, y + h + t * 1.4};
        clippedStroke(cr, x, y, w, h, t * 1.05, p, 2);
        break;
    }
    case '2':
        cairo_rectangle(cr, x, y, w, t);
        cairo_rectangle(cr, x + w - t, y, t, h / 2);
        cairo_rectangle(cr, x, y + h / 2 - t / 2, w, t);
        cairo_rectangle(cr, x, y + h / 2, t, h / 2);
        cairo_rectangle(cr, x, y + h - t, w, t);
        cairo_fill(cr);
        break;
    case '5':
        cairo_rectangle(cr, x, y, w, t);
        cairo_rectangle(cr, x, y, t, h / 2);
        cairo_rectangle(cr, x, y + h / 2 - t / 2, w, t);
        cairo_rectangle(cr, x + w - t, y + h / 2, t, h / 2);
        cairo_rectangle(cr, x, y + h - t, w, t);
        cairo_fill(cr);
        break;
    default:
        break;
    }
}

} // namespace

double squaredTextWidth(const char* text, double height) {
    double width = 0;
    for (const char* c = text; *c; ++c) {
        width += glyphWidth(*c) * height;
        // No gap follows the last letter: "LO" at height 100 measures 82 + 22 + 105 = 209.
        if (c[1]) width += gapRatio * height;
    }
    return width;
}

void squaredText(cairo_t* cr, const char* text, double x, double y, double height) {
    const double t = height * strokeRatio;
    for (const char* c = text; *c; ++c) {
        const double w = glyphWidth(*c) * height;
        drawGlyph(cr, *c, x, y, w, height, t);
        // x is the left edge of the next letter and y stays the top of the capitals, not the
        // baseline.
        x += w + gapRatio * height;
    }
}

} // namespace quillox::pictures
