// photos_pending.cpp - interim photographs: a lit room corner, until each scene is drawn.
#include "draw_kit.h"
#include "pictures.h"

namespace pictures {

namespace {

// Fills the whole surface with one radial glow, sized from the surface itself, so the same routine
// serves a bitmap of any dimensions.
void roomCorner(cairo_surface_t* surface, Colour wall) {
    const double w = cairo_image_surface_get_width(surface);
    const double h = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);
    // On an 800 by 600 surface the centre is (400, 240) and the outer radius 640; the farthest
    // corner is about 538 away, so the darkest stop is never quite reached.
    cairo_pattern_t* light = cairo_pattern_create_radial(w * 0.5, h * 0.4, 10, w * 0.5, h * 0.4, w * 0.8);
    cairo_pattern_add_color_stop_rgb(light, 0, wall.r, wall.g, wall.b);
    // Scaling all three channels equally dims the wall without shifting its hue.
    cairo_pattern_add_color_stop_rgb(light, 1, wall.r * 0.1, wall.g * 0.1, wall.b * 0.1);
    cairo_set_source(cr, light);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this only drops ours; the surface
    // stays the caller's.
    cairo_pattern_destroy(light);
    cairo_destroy(cr);
}

} // namespace

// From here on only the wall colour tells the pictures apart.
void drawMusiciansPhoto(cairo_surface_t* s) { roomCorner(s, rgb(150, 110, 80)); }
void drawPortraitFrame(cairo_surface_t* s) { roomCorner(s, rgb(60, 50, 45)); }
void drawBeerLabelPhoto(cairo_surface_t* s) { roomCorner(s, rgb(140, 90, 30)); }
void drawEarlierEventsSlide(cairo_surface_t* s) { roomCorner(s, rgb(90, 90, 110)); }
void drawLongTablePhoto(cairo_surface_t* s) { roomCorner(s, rgb(120, 120, 140)); }
void drawSnackTablePhoto(cairo_surface_t* s) { roomCorner(s, rgb(140, 120, 100)); }
void drawBigScreenPhoto(cairo_surface_t* s) { roomCorner(s, rgb(40, 60, 120)); }
void drawStandingHallPhoto(cairo_surface_t* s) { roomCorner(s, rgb(150, 150, 140)); }
void drawMonitorThrowPhoto(cairo_surface_t* s) { roomCorner(s, rgb(110, 160, 220)); }
void drawStagePhoto(cairo_surface_t* s) { roomCorner(s, rgb(80, 70, 120)); }
void drawBalconyPhoto(cairo_surface_t* s) { roomCorner(s, rgb(200, 180, 150)); }

} // namespace pictures
