// photo_finish.h - "develops" a drawn scene into a snapshot: the flaws of a small 2005 camera.
//
// developPhoto() works on the pixels after all drawing: light bleeding around bright screens and
// lamps (bloom), a slightly soft lens, the camera's colour rendering, darker corners
// (vignetting), sensor grain, and the orange date stamp that cameras burned into the corner.
// Deterministic: the grain comes from the seed.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>

#include "tools/pictures/draw_kit.h"

namespace quillox::pictures {

struct Film {
    std::uint64_t seed = 1;
    double bloomThreshold = 0.82;  // brightness above which light bleeds
    double bloomStrength = 0.55;
    double bloomRadius = 10;       // pixels
    double softness = 0.22;        // weight of each neighbour in the lens blur (0 = sharp)
    double contrast = 1.08;        // S-curve around mid-grey
    double saturation = 1.0;
    Colour balance{1, 1, 1};       // white balance multiplier (tungsten: warm)
    double blackLevel = 0.025;     // cheap sensors never reach black
    double vignette = 0.35;        // darkening at the corners
    double grain = 0.035;          // noise deviation at mid-grey
    const char* dateStamp = nullptr; // e.g. "'04 8 21"; drawn at the lower right
};

void developPhoto(cairo_surface_t* surface, const Film& film);

// Blurs an A8 surface in place (a Gaussian of about the given radius in pixels).
void blurMask(cairo_surface_t* mask, double radius);

// Fills the shape `path` draws (in the context's current transform) with a colour whose edges
// are blurred by `radius` device pixels: soft shadows and glows.
void softFill(cairo_t* cr, const std::function<void(cairo_t*)>& path, Colour colour, double alpha, double radius,
              cairo_operator_t op = CAIRO_OPERATOR_OVER);

} // namespace quillox::pictures
