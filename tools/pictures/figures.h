// figures.h - people: a jointed figure drawn with shaded limbs, clothes, hair and a face.
//
// A Pose is a flat skeleton in metres (x to the viewer's right, y up, feet on y = 0) seen from
// the front, the back or the side; a Look is the person's clothes, skin and hair. Figures are
// drawn as cut-outs standing upright in the scene: drawFigure() places the feet at a screen
// point and scales by the scene's pixels per metre there, so perspective comes from the scene.
// Limbs are shaded as cylinders lit from `light.side`; `light.colour` is the scene's light at
// the figure, so people darken into the hall and glow blue in front of a screen.
#pragma once

#include <cairo.h>

#include <functional>

#include "tools/pictures/draw_kit.h"
#include "tools/pictures/scene_kit.h"

namespace quillox::pictures {

enum class Facing { Front, Back, Left, Right };  // Left: in profile, looking to the viewer's left
enum class HairStyle { Short, Long, Bald, Cap, Curly, Ponytail, Buzz };

struct Look {
    Colour skin = rgb(222, 178, 150);
    Colour hair = rgb(70, 50, 35);
    Colour shirt = rgb(40, 40, 45);
    Colour trousers = rgb(50, 65, 100);
    Colour shoes = rgb(30, 28, 28);
    HairStyle hairStyle = HairStyle::Short;
    bool longSleeves = false;
    bool glasses = false;
    bool beard = false;
    bool shirtPrint = false;       // a design on the chest of a t-shirt
    int printDesign = 0;           // which design: a logo, lettering, a band, a disk
    Colour printColour = rgb(230, 230, 230);
    double build = 1.0;            // width of the body
};

// Joints in metres; index 0 is the viewer's left (or, in profile, the far side), 1 the right
// (or the near side).
struct Pose {
    Facing facing = Facing::Front;
    Point head, neck;
    Point shoulder[2], elbow[2], hand[2];
    Point hip[2], knee[2], foot[2];
    bool legs = true;        // false: hidden behind a table or a chair, not drawn
    bool smile = false;
    double headTurn = 0;     // -1 .. 1: face turned to the viewer's left or right (front view)
};

struct FigureLight {
    Colour colour{1, 1, 1};  // multiplies every colour of the figure
    double side = -0.4;      // where the light comes from: -1 viewer's left, 1 right
    Colour rim{0, 0, 0};     // extra light on the lit edge (a screen, a stage light)
};

Look randomLook(Random& random);
// How a camera sees a person at `position` whose chest points along `direction`.
Facing facingFor(const Camera& camera, Vec3 position, Vec3 direction);
Pose standingPose(Facing facing, double height, double build, Random& random);
Pose seatedAtDeskPose(Facing facing, double build, Random& random);

// Feet at `feet` (screen), `pixelsPerMetre` at the figure's depth.
void drawFigure(cairo_t* cr, Point feet, double pixelsPerMetre, const Pose& pose, const Look& look,
                const FigureLight& light);

// A soft dark ellipse where a figure or object meets the floor.
void contactShadow(cairo_t* cr, Point centre, double radiusX, double radiusY, double darkness);

Point lerpPoint(Point a, Point b, double t);

// Something a figure holds, drawn after it in its own metre space (y up, feet at 0).
using Accessory = std::function<void(cairo_t* cr, const FigureLight& light)>;

// Adds a figure to a scene standing at `at` (feet centre), lit by the scene.
// `sunShadow` is the horizontal offset of the shadow per metre of height (zero: no cast shadow).
void addFigure(Scene& scene, Vec3 at, const Pose& pose, const Look& look, double lightSide = -0.4,
               Colour rim = {0, 0, 0}, double depthBias = 0, bool shadow = true, Accessory accessory = nullptr,
               Vec3 sunShadow = {0, 0, 0});

// A shaded hand, for accessories that must cover the figure and then show the hand on top.
void drawHand(cairo_t* cr, Point at, const Look& look, const FigureLight& light);

} // namespace quillox::pictures
