// hall.h - the sports hall the gathering takes place in: floor with court lines, walls with high
// windows and banners, a ceiling with rows of lamps, a basketball board on the end wall.
//
// paintHall() paints it all as the backdrop before a Scene's items; addHallLamps() adds the
// lamps to a Lighting so the people and tables below are lit by them.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "tools/pictures/draw_kit.h"
#include "tools/pictures/scene_kit.h"

namespace quillox::pictures {

struct Banner {
    std::string text;
    Colour cloth, ink;
    double x0, x1, y0, y1;  // on the end wall
};

struct Hall {
    double left = -10, right = 10, front = -6, back = 32, height = 8;
    Colour floor = rgb(150, 118, 80);
    Colour wall = rgb(160, 158, 150);
    Colour ceiling = rgb(70, 70, 75);
    bool daylight = false;      // the high windows bright (day) or dark blue (night)
    bool lampsOn = true;
    bool courtLines = true;
    bool hoop = true;
    std::vector<Banner> banners;
    // A projection screen on the end wall (not owned), lit from behind the audience.
    cairo_surface_t* projection = nullptr;
    double screenLeft = -4, screenRight = 4, screenBottom = 2.4, screenTop = 8.4;
    double projectorBeam = 0;   // how much haze the beam lights (0: none)
};

void addHallLamps(Lighting& lighting, const Hall& hall, Colour colour);
void paintHall(cairo_t* cr, const Camera& camera, const Lighting& lighting, const Hall& hall);
// The beam of the projector through the hall's haze; paint after the audience.
void paintProjectorBeam(cairo_t* cr, const Camera& camera, const Hall& hall);

} // namespace quillox::pictures
