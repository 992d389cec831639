// props.h - the furniture and equipment of a computer party, placed in a Scene.
//
// Positions are world metres (see scene_kit.h). Things that face somewhere take `facing`, the
// horizontal direction their front points to (a monitor's screen, a person's chest). Screens
// show little pictures made by makeScreen(): code, a tracker, a demo effect, a desktop, a chat.
#pragma once

#include <cairo.h>

#include "tools/pictures/draw_kit.h"
#include "tools/pictures/figures.h"
#include "tools/pictures/scene_kit.h"

namespace quillox::pictures {

enum class ScreenKind { Code, Tracker, Demo, Desktop, Chat, Game, Dark };
// A new 160 x 120 surface (the caller destroys it).
cairo_surface_t* makeScreen(ScreenKind kind, std::uint64_t seed);
Colour screenGlow(ScreenKind kind);  // the colour such a screen throws on faces and tables
// A new 400 x 300 picture for the big screen: a demo running (false) or the prize-giving slide
// of the 2004 gathering (true).
cairo_surface_t* makeProjection(bool prizeSlide);

// Local frame of an object: right, up and towards the back, from its position and facing.
struct Placement {
    Vec3 base;      // centre of the object's footprint
    Vec3 facing{0, 0, -1};
    double tilt = 0;  // degrees, about the object's own right axis (front tips up)
    double roll = 0;  // degrees, about its front-to-back axis
    Vec3 local(double right, double up, double back) const;
};

void addTable(Scene& scene, Vec3 low, Vec3 high, Colour top, Colour legs, bool cloth);
void addCrtMonitor(Scene& scene, const Placement& at, double size, Colour casing, cairo_surface_t* screen);
void addFlatMonitor(Scene& scene, const Placement& at, double size, Colour casing, cairo_surface_t* screen);
void addTowerCase(Scene& scene, const Placement& at, Colour casing);
void addKeyboard(Scene& scene, const Placement& at, Colour casing);
void addCan(Scene& scene, Vec3 base, Colour colour, Colour band);
void addBottle(Scene& scene, Vec3 base, Colour glass, Colour label, double height = 0.25);
void addCup(Scene& scene, Vec3 base, Colour colour);
void addSnackBag(Scene& scene, Vec3 base, Colour colour, Colour print, double turn);
void addPizzaBox(Scene& scene, Vec3 low, Vec3 high, bool open);
void addCable(Scene& scene, Vec3 from, Vec3 to, double sag, Colour colour);
// A person on a chair at a desk; the chair back is drawn over a person seen from behind.
// `glow` is extra light on the person (their screen, seen from the front).
void addSeatedPerson(Scene& scene, Vec3 seat, Facing facing, const Look& look, Random& random,
                     Colour chair, Colour rim = {0, 0, 0}, double lightSide = -0.4, Colour glow = {0, 0, 0});

} // namespace quillox::pictures
