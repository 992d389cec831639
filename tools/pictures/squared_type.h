// squared_type.h - the show's own squared display lettering (title word, banner).
//
// Letters are built from bars and rounded-square rings rather than taken from a font, so the
// logo has a face of its own. Only the characters the show writes exist: A E L M O R V, the
// digits 0 2 5 and the space; others are drawn as gaps.
#pragma once

#include <cairo.h>

namespace quillox::pictures {

// Width of text set at the given cap height, letter gaps included.
double squaredTextWidth(const char* text, double height);
// Fills the letters' shapes with the current source, top-left of the first letter at (x, y).
void squaredText(cairo_t* cr, const char* text, double x, double y, double height);

} // namespace quillox::pictures
