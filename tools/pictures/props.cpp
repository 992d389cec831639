// props.cpp - tables, monitors, computers, drinks, snacks and chairs (see props.h).
#include "tools/pictures/props.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillox::pictures {

namespace {

// Builds the room's objects as scene geometry plus drawing callbacks queued with a depth.
// Furniture is made of boxes, hexahedra and quads, while cans, bottles, people and other fine
// detail are painted with cairo inside a callback that may run after the add function has
// returned. Callbacks therefore hold copies of points and colours, and those that project while
// painting also hold a reference to the scene's camera, which must still exist then. Lengths are
// in metres with y pointing up, and Placement::local turns an object's own right, up and back
// distances into world points. The screen makers return cairo surfaces that the monitor functions
// reference until they are painted.
constexpr Vec3 up{0, 1, 0};

// A hexahedron from local corners (right, up, back): 0-3 the front face, 4-7 the back face.
void localHexahedron(Scene& scene, const Placement& at, const double local[8][3], Colour colour, double bias = 0) {
    // Corner order matters: a caller that swaps two corners gets a twisted solid, because the
    // points are passed on in the order given.
    Vec3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = at.local(local[i][0], local[i][1], local[i][2]);
    scene.hexahedron(corners, colour, bias);
}

// Expects x0 < x1, y0 < y1 and z0 < z1. The z values count backwards from the object's front, so
// z0 is the face towards the viewer and a negative z0 sticks out in front of the base point.
void localBox(Scene& scene, const Placement& at, double x0, double x1, double y0, double y1, double z0, double z1,
              Colour colour, double bias = 0) {
    // Both faces run top left, top right, bottom right, bottom left, which is the order
    // localHexahedron needs.
    const double c[8][3] = {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0},
                            {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}};
    localHexahedron(scene, at, c, colour, bias);
}

// Fills with whatever source is current, so callers set the colour first. An empty polygon draws
// nothing.
void fillProjected(cairo_t* cr, const Camera& camera, const std::vector<Vec3>& polygon) {
    cairo_new_path(cr);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        Point p;
        if (!camera.project(polygon[i], &p)) {
            // One corner that cannot be projected drops the whole polygon. The half-built path is
            // cleared so that it cannot leak into the next fill.
            cairo_new_path(cr);
            return;
        }
        if (i == 0) cairo_move_to(cr, p.x, p.y);
        else cairo_line_to(cr, p.x, p.y);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Shading across an upright round object drawn flat: dark edges, a bright streak.
cairo_pattern_t* cylinderShade(double left, double right, Colour c, double shine) {
    // The caller owns the returned pattern and must destroy it. The left and right edges are in
    // the user space in force when the pattern is set as source, so under a rotated context the
    // shading turns with the object.
    cairo_pattern_t* p = cairo_pattern_create_linear(left, 0, right, 0);
    const Colour dark = scale(c, 0.45), mid = c, bright = mix(c, {1, 1, 1}, shine);
    cairo_pattern_add_color_stop_rgb(p, 0.0, dark.r, dark.g, dark.b);
    cairo_pattern_add_color_stop_rgb(p, 0.22, mid.r, mid.g, mid.b);
    // The streak sits at a third of the width rather than in the middle, so the light seems to
    // come from the left. The right side falls off through 0.7 to 0.4 of the colour.
    cairo_pattern_add_color_stop_rgb(p, 0.33, bright.r, bright.g, bright.b);
    cairo_pattern_add_color_stop_rgb(p, 0.45, mid.r, mid.g, mid.b);
    cairo_pattern_add_color_stop_rgb(p, 0.85, scale(c, 0.7).r, scale(c, 0.7).g, scale(c, 0.7).b);
    cairo_pattern_add_color_stop_rgb(p, 1.0, scale(c, 0.4).r, scale(c, 0.4).g, scale(c, 0.4).b);
    return p;
}

// How flat a horizontal circle at p looks from the eye: 0 edge on, 1 from straight above.
double topView(const Camera& camera, Vec3 p) {
    const Vec3 eye = camera.eye();
    // Height above the point divided by distance is the sine of the viewing angle: an eye 1 m
    // higher and 2 m away gives 0.5. The 0.05 in the divisor prevents division by zero, and the
    // lower clamp keeps a sliver of ellipse even when the eye is level with the point or below it.
    return std::clamp((eye.y - p.y) / std::max(0.05, length(eye - p)), 0.05, 1.0);
}

// Tints a surface colour by a light colour, channel by channel. The upright props get their light
// as the shade of pure white, so this product gives the lit colour.
Colour multiplyColour(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

} // namespace

// Maps object coordinates to the world: roll is applied first, then tilt, then the turn towards
// facing, and base is added last, so both rotations pivot on base. Changing the order changes the
// result once roll and tilt are both set. Facing should be horizontal, because otherwise the right
// axis comes out shorter than one and the object is squeezed.
Vec3 Placement::local(double right, double upward, double back) const {
    const Vec3 f = normalised(facing);
    const Vec3 r = cross(f, up) * -1.0;  // the viewer's right when looking at the front
    // Roll is in degrees and turns anticlockwise as the viewer sees it: at 90, a point 0.1 to the
    // right ends up 0.1 above the base.
    if (roll != 0) {
        const double a = roll * M_PI / 180, x = right, y = upward;
        right = x * std::cos(a) - y * std::sin(a);
        upward = x * std::sin(a) + y * std::cos(a);
    }
    // Tilt is in degrees and a positive value leans the top away from the viewer: at 90, a point 1
    // up ends up 1 back.
    if (tilt != 0) {
        const double a = tilt * M_PI / 180, y = upward, z = back;
        upward = y * std::cos(a) - z * std::sin(a);
        back = y * std::sin(a) + z * std::cos(a);
    }
    // Back is subtracted along facing because facing points out of the front, towards the viewer.
    return base + r * right + up * upward - f * back;
}

// ---- screens ----------------------------------------------------------------------------------------

cairo_surface_t* makeScreen(ScreenKind kind, std::uint64_t seed) {
    // Paints a small 160 by 120 picture that is later stretched over a monitor's glass. The caller
    // owns the returned surface and releases it with cairo_surface_destroy.
    const int w = 160, h = 120;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    // Mixing the kind into the seed gives different kinds different random streams for the same
    // seed. The details below depend on the order of the draws, so adding or moving a draw changes
    // whatever is drawn after it.
    Random random(seed * 31 + static_cast<std::uint64_t>(kind));
    switch (kind) {
    case ScreenKind::Code: {
        cairo_set_source_rgb(cr, 0.02, 0.04, 0.2);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.55, 0.6, 0.7);
        cairo_rectangle(cr, 0, 0, w, 7);
        cairo_fill(cr);
        for (int line = 0; line < 17; ++line) {
            double x = 6 + 8 * random.below(4);
            const double y = 11 + line * 6.3;
            // The word limit is drawn afresh at each test, so a line gets at least one word and
            // longer lines grow steadily rarer. The x test stops before 150, which leaves the bar
            // below at least 4 pixels of width.
            for (int word = 0; word < 1 + random.below(5) && x < w - 10; ++word) {
                const double len = random.range(6, 28);
                const double pick = random.uniform();
                if (pick < 0.2) cairo_set_source_rgb(cr, 1.0, 1.0, 0.35);
                else if (pick < 0.45) cairo_set_source_rgb(cr, 0.4, 0.95, 1.0);
                else cairo_set_source_rgb(cr, 0.85, 0.88, 0.95);
                // Clips the word at 154 so that a 6 pixel margin stays free on the right. At x =
                // 140, a word of length 28 is cut to 14.
                cairo_rectangle(cr, x, y, std::min(len, w - 6 - x), 2.6);
                cairo_fill(cr);
                x += len + 4;
            }
        }
        break;
    }
    case ScreenKind::Tracker: {
        cairo_set_source_rgb(cr, 0.02, 0.02, 0.03);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.45, 0.47, 0.55);
        cairo_rectangle(cr, 0, 0, w, 34);
        cairo_fill(cr);
        for (int scope = 0; scope < 4; ++scope) {
            cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
            cairo_rectangle(cr, 4 + scope * 39, 4, 35, 26);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.3, 1.0, 0.4);
            cairo_set_line_width(cr, 1);
            for (int x = 0; x < 35; ++x) {
                // The wave swings at most 9 around 17, so it stays between 8 and 26, inside the
                // black box that runs from 4 to 30.
                const double y = 17 + std::sin(x * 0.5 + scope + random.uniform()) * random.range(2, 9);
                if (x == 0) cairo_move_to(cr, 4 + scope * 39 + x, y);
                else cairo_line_to(cr, 4 + scope * 39 + x, y);
            }
            cairo_stroke(cr);
        }
        // The bar is painted before the rows so that text lies on top of it. Row 6 starts at 38 +
        // 6 * 5.8 = 72.8 and is 2.4 high, which puts it inside the bar's 72 to 77.
        cairo_set_source_rgb(cr, 0.15, 0.2, 0.5);
        cairo_rectangle(cr, 0, 72, w, 5);
        cairo_fill(cr);
        for (int row = 0; row < 14; ++row)
            for (int channel = 0; channel < 6; ++channel) {
                if (random.uniform() < 0.45) cairo_set_source_rgb(cr, 0.3, 0.32, 0.35);
                else cairo_set_source_rgb(cr, 0.9, 0.92, 0.95);
                cairo_rectangle(cr, 3 + channel * 26, 38 + row * 5.8, 20, 2.4);
                cairo_fill(cr);
            }
        break;
    }
    case ScreenKind::Demo: {
        // Pixels are written directly here, so cairo has to finish pending drawing first and be
        // told of the change afterwards with mark_dirty. Without that pair, the edge darkening
        // painted later could work on stale contents.
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        const double phase = random.range(0, 6);
        for (int y = 0; y < h; ++y) {
            // The stride is in bytes and may exceed the visible width, so the row address is
            // computed on the byte pointer before the cast to 32-bit pixels.
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            for (int x = 0; x < w; ++x) {
                const double v = std::sin(x * 0.07 + phase) + std::sin(y * 0.09 - phase) + std::sin((x + y) * 0.05) +
                                 std::sin(std::hypot(x - 80.0, y - 60.0) * 0.12);
                // The sine keeps each channel between 0 and 254, so the conversion to unsigned
                // never sees a negative number and no channel spills into its neighbour when
                // shifted. The offsets 2.1 and 4.2 are about a third and two thirds of a turn,
                // which makes the colours cycle through the hues as v changes.
                const auto r = static_cast<std::uint32_t>(127 + 127 * std::sin(v * 1.3));
                const auto g = static_cast<std::uint32_t>(127 + 127 * std::sin(v * 1.3 + 2.1));
                const auto b = static_cast<std::uint32_t>(127 + 127 * std::sin(v * 1.3 + 4.2));
                row[x] = (r << 16) | (g << 8) | b;
            }
        }
        cairo_surface_mark_dirty(s);
        break;
    }
    case ScreenKind::Desktop: {
        cairo_set_source_rgb(cr, 0.05, 0.38, 0.5);
        cairo_paint(cr);
        for (int win = 0; win < 2; ++win) {
            // The ranges keep windows on the picture and clear of the bar at the bottom: the right
            // edge reaches at most 70 + 85 = 155 and the lower edge at most 40 + 65 = 105, while
            // the bar starts at 112. The second window may cover the first.
            const double x = random.range(8, 70), y = random.range(8, 40), ww = random.range(60, 85), wh = random.range(45, 65);
            cairo_set_source_rgb(cr, 0.85, 0.85, 0.82);
            cairo_rectangle(cr, x, y, ww, wh);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.1, 0.2, 0.6);
            cairo_rectangle(cr, x, y, ww, 7);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, x + 3, y + 10, ww - 6, wh - 13);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.78);
        cairo_rectangle(cr, 0, h - 8, w, 8);
        cairo_fill(cr);
        break;
    }
    case ScreenKind::Chat: {
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.93);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.6);
        cairo_rectangle(cr, 0, 0, w, 8);
        cairo_fill(cr);
        for (int line = 0; line < 16; ++line) {
            const double y = 12 + line * 6.5;
            const double nick = random.range(12, 22);
            const double hue = random.uniform();
            // One random number picks one of three name colours: 0.2 gives a red, 0.5 a blue and
            // 0.8 a green.
            cairo_set_source_rgb(cr, hue < 0.3 ? 0.8 : 0.1, hue > 0.6 ? 0.5 : 0.1, hue > 0.3 && hue < 0.6 ? 0.7 : 0.2);
            cairo_rectangle(cr, 4, y, nick, 2.8);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
            // The message starts 4 pixels after the name and its longest length shrinks as the
            // name grows, so it ends at 152 or earlier. A name 22 wide leaves at most 122.
            cairo_rectangle(cr, 8 + nick, y, random.range(20, w - 16 - nick), 2.8);
            cairo_fill(cr);
        }
        break;
    }
    case ScreenKind::Game: {
        cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.55, 0.85);
        cairo_pattern_add_color_stop_rgb(sky, 0.5, 0.75, 0.8, 0.85);
        // A second stop at the same offset makes a hard edge instead of a blend, so sky meets
        // ground at y = 60. The hill below has its base on that same line.
        cairo_pattern_add_color_stop_rgb(sky, 0.5, 0.35, 0.45, 0.2);
        cairo_pattern_add_color_stop_rgb(sky, 1, 0.2, 0.3, 0.1);
        cairo_set_source(cr, sky);
        cairo_paint(cr);
        cairo_pattern_destroy(sky);
        cairo_set_source_rgb(cr, 0.3, 0.28, 0.25);
        cairo_move_to(cr, 20, 60);
        cairo_line_to(cr, 50, 30);
        cairo_line_to(cr, 70, 60);
        cairo_fill(cr);
        break;
    }
    case ScreenKind::Dark:
        cairo_set_source_rgb(cr, 0.06, 0.07, 0.07);
        cairo_paint(cr);
        break;
    }
    // Scan lines and the curve of the glass darkening the edges.
    cairo_pattern_t* edge = cairo_pattern_create_radial(w / 2.0, h / 2.0, h * 0.3, w / 2.0, h / 2.0, w * 0.7);
    // Applied to each kind, including the dark one. Inside radius 36 the picture is untouched, and
    // the shade then rises to 0.45 at radius 112. A corner is 100 from the centre, so it is
    // darkened by 0.45 * 64 / 76, about 0.38.
    cairo_pattern_add_color_stop_rgba(edge, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(edge, 1, 0, 0, 0, 0.45);
    cairo_set_source(cr, edge);
    cairo_paint(cr);
    cairo_pattern_destroy(edge);
    // Only the context is released here. The surface keeps its own reference, which passes to the
    // caller.
    cairo_destroy(cr);
    return s;
}

// Paints a 400 by 300 picture, either a title slide or an abstract scene, without random input, so
// the result is the same on each call. The caller owns the returned surface.
cairo_surface_t* makeProjection(bool prizeSlide) {
    const int w = 400, h = 300;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    if (prizeSlide) {
        cairo_pattern_t* back = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgb(back, 0, 0.05, 0.08, 0.3);
        cairo_pattern_add_color_stop_rgb(back, 1, 0.0, 0.0, 0.05);
        cairo_set_source(cr, back);
        cairo_paint(cr);
        cairo_pattern_destroy(back);
        useFont(cr, Font::SansBold, 52);
        cairo_set_source_rgb(cr, 1, 1, 1);
        centredText(cr, "VELMORA", w / 2.0, 120);
        useFont(cr, Font::SansBold, 40);
        cairo_set_source_rgb(cr, 1.0, 0.65, 0.2);
        centredText(cr, "2004", w / 2.0, 170);
        useFont(cr, Font::Sans, 24);
        cairo_set_source_rgb(cr, 0.85, 0.88, 1.0);
        centredText(cr, "prize giving", w / 2.0, 225);
    } else {
        // A tunnel of glowing rings around a bright core, the kind of thing a demo shows.
        cairo_set_source_rgb(cr, 0.01, 0.0, 0.04);
        cairo_paint(cr);
        // Adding instead of covering makes overlapping rings brighten each other like light. The
        // operator is set back before the caption is drawn.
        cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
        for (int ring = 14; ring >= 1; --ring) {
            // Radii grow faster than the ring number: ring 1 has about 13 and ring 14 about 356,
            // which runs off the picture. The centres also wander further with the ring number, so
            // the tunnel seems to bend.
            const double r = 12.0 * ring * (1 + ring * 0.08), t = ring / 14.0;
            cairo_set_line_width(cr, 3 + ring * 0.9);
            cairo_set_source_rgba(cr, 0.9 - 0.5 * t, 0.3 + 0.3 * std::sin(ring), 0.5 + 0.5 * t, 0.55);
            ellipsePath(cr, w / 2.0 + std::sin(ring * 0.4) * ring * 3, h / 2.0 + std::cos(ring * 0.3) * ring * 2, r, r * 0.78);
            cairo_stroke(cr);
        }
        cairo_pattern_t* core = cairo_pattern_create_radial(w / 2.0, h / 2.0, 0, w / 2.0, h / 2.0, 90);
        cairo_pattern_add_color_stop_rgba(core, 0, 1, 0.95, 0.8, 1);
        // The last stop is fully transparent, and cairo extends it outwards, so painting the whole
        // surface adds nothing beyond radius 90.
        cairo_pattern_add_color_stop_rgba(core, 1, 1, 0.4, 0.2, 0);
        cairo_set_source(cr, core);
        cairo_paint(cr);
        cairo_pattern_destroy(core);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        useFont(cr, Font::SansBold, 20);
        cairo_set_source_rgb(cr, 1, 1, 1);
        centredText(cr, "t a r n e l", w / 2.0, h - 24.0);
    }
    cairo_destroy(cr);
    return s;
}

// Gives the colour of light that a screen of this kind casts, in a form that can be passed as the
// glow of addSeatedPerson. Values are added to the figure's light there, so the black of a dark
// screen changes nothing.
Colour screenGlow(ScreenKind kind) {
    switch (kind) {
    case ScreenKind::Code: return {0.3, 0.4, 1.0};
    case ScreenKind::Tracker: return {0.45, 0.5, 0.7};
    case ScreenKind::Demo: return {0.9, 0.5, 0.8};
    case ScreenKind::Desktop: return {0.35, 0.7, 0.85};
    case ScreenKind::Chat: return {0.9, 0.9, 0.95};
    case ScreenKind::Game: return {0.6, 0.75, 0.6};
    case ScreenKind::Dark: return {0, 0, 0};
    }
    // Reached only for a value outside the listed kinds. As the switch has no default, a compiler
    // can warn when a new kind is added without a colour.
    return {0, 0, 0};
}

// ---- furniture ---------------------------------------------------------------------------------------

void addTable(Scene& scene, Vec3 low, Vec3 high, Colour top, Colour legs, bool cloth) {
    // Long tables are cut into short pieces so that people along them sort correctly.
    const bool alongZ = (high.z - low.z) > (high.x - low.x);
    // low.y is the floor and high.y the upper surface of the table top. Only the longer horizontal
    // side is cut up.
    const double length = alongZ ? high.z - low.z : high.x - low.x;
    // Rounding up keeps pieces at 0.9 m or shorter: a 2.4 m table becomes three of 0.8 m. At least
    // one piece is made, which also keeps the divisions below away from zero.
    const int pieces = std::max(1, static_cast<int>(std::ceil(length / 0.9)));
    for (int i = 0; i < pieces; ++i) {
        // The end of one piece and the start of the next come from the same fraction, so
        // neighbours meet without a gap.
        const double a = static_cast<double>(i) / pieces, b = static_cast<double>(i + 1) / pieces;
        Vec3 l = low, h = high;
        if (alongZ) {
            l.z = low.z + (high.z - low.z) * a;
            h.z = low.z + (high.z - low.z) * b;
        } else {
            l.x = low.x + (high.x - low.x) * a;
            h.x = low.x + (high.x - low.x) * b;
        }
        scene.box({l.x, h.y - 0.03, l.z}, {h.x, h.y, h.z}, top, 0.02);
        // The cloth hangs 0.22 m from the top on four sides of each piece. It is slightly darker
        // than the top so that the edge of the table stays visible.
        if (cloth) {
            const double drop = 0.22;
            const Colour c = scale(top, 0.92);
            scene.quad({l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y - drop, l.z}, {l.x, h.y - drop, l.z}, c, 0.01);
            scene.quad({l.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y - drop, h.z}, {l.x, h.y - drop, h.z}, c, 0.01);
            scene.quad({l.x, h.y, l.z}, {l.x, h.y, h.z}, {l.x, h.y - drop, h.z}, {l.x, h.y - drop, l.z}, c, 0.01);
            scene.quad({h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, h.y - drop, h.z}, {h.x, h.y - drop, l.z}, c, 0.01);
        }
    }
    const double leg = 0.04;
    // Legs stand 0.05 m in from the edges and stop at the underside of the 0.03 m top. They are
    // placed from the full table, not per piece, so cutting the top adds no legs.
    for (double x : {low.x + 0.05, high.x - 0.05 - leg})
        for (double z : {low.z + 0.05, high.z - 0.05 - leg}) scene.box({x, low.y, z}, {x + leg, high.y - 0.03, z + leg}, legs);
    if (alongZ)
        for (double z = low.z + 1.8; z < high.z - 1.0; z += 1.8)
            for (double x : {low.x + 0.05, high.x - 0.05 - leg}) scene.box({x, low.y, z}, {x + leg, high.y - 0.03, z + leg}, legs);
}

// Size is the width of the casing, and the base point lies under the middle of its front. The
// casing depths grow with it: a size of 0.4 gives a 0.07 m front frame and 0.4 m overall depth.
// The lift for the foot stays fixed.
void addCrtMonitor(Scene& scene, const Placement& at, double size, Colour casing, cairo_surface_t* screen) {
    const double w = size, h = size * 0.9, front = 0.07 * size / 0.4, deep = 0.4 * size / 0.4, lift = 0.045;
    localBox(scene, at, -w * 0.28, w * 0.28, 0, lift, -0.02, deep * 0.5, scale(casing, 0.9));
    localBox(scene, at, -w / 2, w / 2, lift, lift + h, 0, front, casing, -0.01);
    // The tube housing starts at the full outline of the front frame and narrows to 0.6 of the
    // width at the rear. Its first four corners match the rear edge of the frame, so no gap shows
    // between the two solids.
    const double back[8][3] = {{-w / 2, lift + h, front},        {w / 2, lift + h, front},       {w / 2, lift, front},
                               {-w / 2, lift, front},            {-w * 0.3, lift + h * 0.8, deep}, {w * 0.3, lift + h * 0.8, deep},
                               {w * 0.3, lift + h * 0.05, deep}, {-w * 0.3, lift + h * 0.05, deep}};
    localHexahedron(scene, at, back, scale(casing, 0.95), 0.02);
    // A null screen is allowed and leaves a bare casing.
    if (!screen) return;
    // The corners run clockwise from top left, so a and c are diagonal and their midpoint is the
    // centre of the glass. The 3 mm offset keeps the picture in front of the frame.
    const Vec3 a = at.local(-w * 0.41, lift + h * 0.92, -0.003), b = at.local(w * 0.41, lift + h * 0.92, -0.003);
    const Vec3 c = at.local(w * 0.41, lift + h * 0.14, -0.003), d = at.local(-w * 0.41, lift + h * 0.14, -0.003);
    // Painting happens later, when the caller may already have released its surface, so the
    // callback needs a reference of its own. It gives that reference up after painting, which
    // means the callback has to run exactly once.
    cairo_surface_reference(screen);
    const Camera& camera = scene.camera();
    const Lighting& lighting = scene.lighting();
    // Screens light themselves; only haze dims them with distance.
    const Colour tint = lighting.hazed({1, 1, 1}, (a + c) * 0.5, camera.eye());
    // The depth is reduced so that the picture counts as nearer than the frame it lies on.
    scene.add(camera.depth((a + c) * 0.5) - 0.02, [&camera, screen, a, b, c, d, tint](cairo_t* cr) {
        paintPictureQuad(cr, camera, screen, a, b, c, d, tint);
        // Released before the projection test below, so the early return cannot skip it.
        cairo_surface_destroy(screen);
        // The glass: a soft reflection across the upper part.
        Point pa, pb, pc, pd;
        if (!camera.project(a, &pa) || !camera.project(b, &pb) || !camera.project(c, &pc) || !camera.project(d, &pd)) return;
        cairo_move_to(cr, pa.x, pa.y);
        cairo_line_to(cr, pb.x, pb.y);
        cairo_line_to(cr, pc.x, pc.y);
        cairo_line_to(cr, pd.x, pd.y);
        cairo_close_path(cr);
        // The reflection fades along the diagonal from the top left corner to the bottom right, in
        // screen coordinates, so it follows the glass when the monitor is turned.
        cairo_pattern_t* glare = cairo_pattern_create_linear(pa.x, pa.y, pc.x, pc.y);
        cairo_pattern_add_color_stop_rgba(glare, 0, 1, 1, 1, 0.16);
        cairo_pattern_add_color_stop_rgba(glare, 0.45, 1, 1, 1, 0.04);
        cairo_pattern_add_color_stop_rgba(glare, 1, 1, 1, 1, 0.0);
        cairo_set_source(cr, glare);
        cairo_fill(cr);
        cairo_pattern_destroy(glare);
    });
}

// Unlike the tube monitor, the stand has fixed measurements and only the panel grows with size. A
// null screen again leaves just the casing.
void addFlatMonitor(Scene& scene, const Placement& at, double size, Colour casing, cairo_surface_t* screen) {
    const double w = size, h = size * 0.8, lift = 0.12;
    localBox(scene, at, -0.1, 0.1, 0, 0.015, -0.05, 0.12, scale(casing, 0.9));
    // The neck reaches 0.05 m above the panel's lower edge and 5 mm into its back, so panel and
    // stand join without a gap.
    localBox(scene, at, -0.025, 0.025, 0.015, lift + 0.05, 0.04, 0.07, casing);
    localBox(scene, at, -w / 2, w / 2, lift, lift + h, 0, 0.045, casing, -0.01);
    if (!screen) return;
    const Vec3 a = at.local(-w * 0.46, lift + h * 0.94, -0.002), b = at.local(w * 0.46, lift + h * 0.94, -0.002);
    const Vec3 c = at.local(w * 0.46, lift + h * 0.07, -0.002), d = at.local(-w * 0.46, lift + h * 0.07, -0.002);
    // Same ownership as in addCrtMonitor: one reference for the callback, dropped once the picture
    // is painted.
    cairo_surface_reference(screen);
    const Camera& camera = scene.camera();
    // Starts from slightly less than white, so the same picture looks a little dimmer here than on
    // a tube monitor.
    const Colour tint = scene.lighting().hazed({0.92, 0.92, 0.92}, (a + c) * 0.5, camera.eye());
    scene.add(camera.depth((a + c) * 0.5) - 0.02, [&camera, screen, a, b, c, d, tint](cairo_t* cr) {
        paintPictureQuad(cr, camera, screen, a, b, c, d, tint);
        cairo_surface_destroy(screen);
    });
}

void addTowerCase(Scene& scene, const Placement& at, Colour casing) {
    localBox(scene, at, -0.095, 0.095, 0, 0.43, 0, 0.45, casing);
    // Drive bays and the power light on the front.
    const Colour bay = scale(casing, 0.7);
    // The two bays and the light lie 2 to 3 mm in front of the case. Their depth offsets, -0.05
    // and -0.06, bring them forward in the sorting, with the light ahead of the bays.
    scene.quad(at.local(-0.07, 0.39, -0.002), at.local(0.07, 0.39, -0.002), at.local(0.07, 0.35, -0.002), at.local(-0.07, 0.35, -0.002), bay, -0.05);
    scene.quad(at.local(-0.07, 0.335, -0.002), at.local(0.07, 0.335, -0.002), at.local(0.07, 0.3, -0.002), at.local(-0.07, 0.3, -0.002), bay, -0.05);
    const Vec3 led = at.local(0.05, 0.2, -0.003);
    const Camera& camera = scene.camera();
    scene.add(camera.depth(led) - 0.06, [&camera, led](cairo_t* cr) {
        Point p;
        if (!camera.project(led, &p)) return;
        cairo_set_source_rgb(cr, 0.4, 1.0, 0.4);
        // The light is 6 mm in radius but never drawn smaller than 0.6 pixels, so it does not
        // vanish far away. At 50 pixels per metre the true size would be 0.3. Its colour ignores
        // the room's lighting because it shines by itself.
        cairo_arc(cr, p.x, p.y, std::max(0.6, 0.006 * camera.pixelsPerMetre(led)), 0, 2 * M_PI);
        cairo_fill(cr);
    });
}

void addKeyboard(Scene& scene, const Placement& at, Colour casing) {
    localBox(scene, at, -0.22, 0.22, 0, 0.022, 0, 0.16, casing);
    const Camera& camera = scene.camera();
    const Lighting& lighting = scene.lighting();
    // Lit once as an upward face at the middle of the board, so the keys share one colour and the
    // callback needs no lighting.
    const Colour keys = lighting.shade(mix(casing, {1, 1, 1}, 0.12), at.local(0, 0.03, 0.08), {0, 1, 0}, camera.eye());
    const Colour gaps = scale(keys, 0.55);
    // The top is one entry in the scene, so the keys cannot be sorted apart from the plate beneath
    // them. The placement is copied, since the caller's may be gone when this runs.
    scene.add(camera.depth(at.local(0, 0.02, 0.08)) - 0.01, [&camera, at, keys, gaps](cairo_t* cr) {
        setColour(cr, gaps);
        fillProjected(cr, camera, {at.local(-0.21, 0.023, 0.01), at.local(0.21, 0.023, 0.01), at.local(0.21, 0.023, 0.15), at.local(-0.21, 0.023, 0.15)});
        setColour(cr, keys);
        for (int row = 0; row < 5; ++row)
            for (int key = 0; key < 15; ++key) {
                // Keys are 0.023 wide on a step of 0.0275, which leaves 4.5 mm of the darker plate
                // showing between them. The last column ends at 0.203 and the last row at 0.145,
                // inside the plate's 0.21 and 0.15.
                const double x0 = -0.205 + key * 0.0275, z0 = 0.015 + row * 0.027;
                fillProjected(cr, camera, {at.local(x0, 0.024, z0), at.local(x0 + 0.023, 0.024, z0),
                                           at.local(x0 + 0.023, 0.024, z0 + 0.022), at.local(x0, 0.024, z0 + 0.022)});
            }
    });
}

// ---- things on the table ----------------------------------------------------------------------------

namespace {

// Upright round objects are drawn as a shaded outline in screen space at their base.
template <typename Draw>
void addUpright(Scene& scene, Vec3 base, double height, Draw draw) {
    // Foot position, scale, light and viewing angle are worked out now and copied into the
    // callback, which calls draw with them. If the base cannot be projected, nothing is added. One
    // scale serves the whole object, so its top is not drawn smaller than its foot by perspective.
    const Camera& camera = scene.camera();
    Point foot;
    if (!camera.project(base, &foot)) return;
    const double ppm = camera.pixelsPerMetre(base);
    const Colour light = scene.lighting().shadeFacing({1, 1, 1}, base + Vec3{0, height / 2, 0}, camera.eye());
    // Measured at the top of the object, because that is where the visible rim or lid is drawn.
    const double view = topView(camera, base + Vec3{0, height, 0});
    scene.add(camera.depth(base), [=](cairo_t* cr) {
        // Whatever stands on a table darkens it a little around its foot.
        contactShadow(cr, {foot.x + 0.012 * ppm, foot.y}, 0.06 * ppm, std::max(0.5, 0.06 * ppm * view), 0.4);
        draw(cr, foot, ppm, light, view);
    });
}

} // namespace

void addCan(Scene& scene, Vec3 base, Colour colour, Colour band) {
    addUpright(scene, base, 0.122, [colour, band](cairo_t* cr, Point foot, double ppm, Colour light, double view) {
        // Sizes become pixels here, and e is the half height of the lid ellipse. At 200 pixels per
        // metre and a view of 0.5, the can is 13.2 wide and e is 3.3.
        const double w = 0.066 * ppm, h = 0.122 * ppm, e = w / 2 * view;
        const double l = foot.x - w / 2, r = foot.x + w / 2;
        cairo_pattern_t* body = cylinderShade(l, r, multiplyColour(colour, light), 0.65);
        cairo_move_to(cr, l, foot.y - h);
        cairo_line_to(cr, l, foot.y);
        cairo_arc_negative(cr, foot.x, foot.y, w / 2, M_PI, 0);
        cairo_line_to(cr, r, foot.y - h);
        cairo_close_path(cr);
        cairo_set_source(cr, body);
        cairo_fill(cr);
        cairo_pattern_destroy(body);
        cairo_pattern_t* stripe = cylinderShade(l, r, multiplyColour(band, light), 0.5);
        // The band runs from 0.62 down to 0.40 of the height and gets its own shading over the
        // same width, so its bright streak lines up with the one on the body.
        cairo_rectangle(cr, l, foot.y - h * 0.62, w, h * 0.22);
        cairo_set_source(cr, stripe);
        cairo_fill(cr);
        cairo_pattern_destroy(stripe);
        cairo_save(cr);
        cairo_translate(cr, foot.x, foot.y - h);
        // A unit circle under an uneven scale becomes the ellipse of the lid. The floor of 0.3
        // keeps the scale from reaching zero, which cairo treats as an invalid matrix.
        cairo_scale(cr, w / 2 * 0.95, std::max(0.3, e));
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The path survives the restore, so the ellipse is kept while the uneven scale is gone
        // before filling.
        cairo_restore(cr);
        setColour(cr, multiplyColour({0.78, 0.78, 0.8}, light));
        cairo_fill(cr);
    });
}

void addBottle(Scene& scene, Vec3 base, Colour glass, Colour label, double height) {
    // The viewing angle is left unnamed because no round rim is drawn on a bottle.
    addUpright(scene, base, height, [glass, label, height](cairo_t* cr, Point foot, double ppm, Colour light, double) {
        const double w = 0.066 * ppm, h = height * ppm, neck = 0.026 * ppm;
        // The sides are straight up to 0.62 of the height, curve in until 0.86 and end in a narrow
        // neck. Width and neck are fixed, so a taller bottle is only stretched upwards.
        const double body = h * 0.62, shoulder = h * 0.8;
        const double l = foot.x - w / 2, r = foot.x + w / 2;
        cairo_move_to(cr, l, foot.y);
        cairo_line_to(cr, l, foot.y - body);
        cairo_curve_to(cr, l, foot.y - shoulder, foot.x - neck / 2, foot.y - shoulder, foot.x - neck / 2, foot.y - h * 0.86);
        cairo_line_to(cr, foot.x - neck / 2, foot.y - h);
        cairo_line_to(cr, foot.x + neck / 2, foot.y - h);
        cairo_line_to(cr, foot.x + neck / 2, foot.y - h * 0.86);
        cairo_curve_to(cr, foot.x + neck / 2, foot.y - shoulder, r, foot.y - shoulder, r, foot.y - body);
        cairo_line_to(cr, r, foot.y);
        cairo_close_path(cr);
        cairo_pattern_t* shade = cylinderShade(l, r, multiplyColour(glass, light), 0.8);
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);
        cairo_pattern_t* paper = cylinderShade(l, r, multiplyColour(label, light), 0.3);
        // Placed relative to the straight part, from 0.78 down to 0.28 of it, so the label stays
        // below the curve at any height.
        cairo_rectangle(cr, l, foot.y - body * 0.78, w, body * 0.5);
        cairo_set_source(cr, paper);
        cairo_fill(cr);
        cairo_pattern_destroy(paper);
    });
}

void addCup(Scene& scene, Vec3 base, Colour colour) {
    addUpright(scene, base, 0.1, [colour](cairo_t* cr, Point foot, double ppm, Colour light, double view) {
        // The rim is wider than the foot, so the shading below spans the rim and covers the
        // sloping sides completely.
        const double top = 0.08 * ppm, bottom = 0.06 * ppm, h = 0.1 * ppm;
        cairo_move_to(cr, foot.x - bottom / 2, foot.y);
        cairo_line_to(cr, foot.x - top / 2, foot.y - h);
        cairo_line_to(cr, foot.x + top / 2, foot.y - h);
        cairo_line_to(cr, foot.x + bottom / 2, foot.y);
        cairo_close_path(cr);
        cairo_pattern_t* shade = cylinderShade(foot.x - top / 2, foot.x + top / 2, multiplyColour(colour, light), 0.3);
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);
        cairo_save(cr);
        cairo_translate(cr, foot.x, foot.y - h);
        cairo_scale(cr, top / 2, std::max(0.3, top / 2 * view));
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        // The ellipse at the rim is filled with the brown of the drink, so the cup looks full to
        // the top.
        setColour(cr, multiplyColour(rgb(60, 35, 20), light));
        cairo_fill(cr);
    });
}

void addSnackBag(Scene& scene, Vec3 base, Colour colour, Colour print, double turn) {
    addUpright(scene, base, 0.26, [colour, print, turn](cairo_t* cr, Point foot, double ppm, Colour light, double) {
        const double w = 0.17 * ppm, h = 0.25 * ppm;
        cairo_save(cr);
        cairo_translate(cr, foot.x, foot.y);
        // The turn is in radians, clockwise on screen, and pivots on the foot, so a leaning bag
        // keeps its base in place. From here on, up is negative y measured from the foot.
        cairo_rotate(cr, turn);
        cairo_move_to(cr, -w / 2, 0);
        cairo_curve_to(cr, -w * 0.62, -h * 0.4, -w * 0.58, -h * 0.8, -w / 2, -h);
        // Even steps rise 0.015 m above the top edge and odd ones return to it, which gives the
        // crimped edge four teeth.
        for (int i = 0; i < 8; ++i) cairo_line_to(cr, -w / 2 + w * (i + 0.5) / 8, -h - ((i % 2) ? 0 : 0.015 * ppm));
        cairo_line_to(cr, w / 2, -h);
        cairo_curve_to(cr, w * 0.58, -h * 0.8, w * 0.62, -h * 0.4, w / 2, 0);
        cairo_close_path(cr);
        cairo_pattern_t* shade = cylinderShade(-w / 2, w / 2, multiplyColour(colour, light), 0.55);
        cairo_set_source(cr, shade);
        cairo_fill(cr);
        cairo_pattern_destroy(shade);
        setColour(cr, multiplyColour(print, light));
        ellipsePath(cr, 0, -h * 0.5, w * 0.3, h * 0.18);
        cairo_fill(cr);
        setColour(cr, multiplyColour(mix(print, {1, 1, 1}, 0.6), light));
        cairo_rectangle(cr, -w * 0.4, -h * 0.84, w * 0.8, h * 0.1);
        cairo_fill(cr);
        cairo_restore(cr);
    });
}

// The box is drawn in both cases. When open, its upper face is covered with the inside and the
// pizza, without a separate lid.
void addPizzaBox(Scene& scene, Vec3 low, Vec3 high, bool open) {
    const Colour card = rgb(196, 168, 120);
    scene.box(low, high, card);
    if (!open) return;
    const Camera& camera = scene.camera();
    const Lighting& lighting = scene.lighting();
    // The pizza lies 2 mm above the box, over the inside at 1 mm. Its radius is 0.45 of the
    // shorter side, so it fits in boxes that are not square.
    const Vec3 centre{(low.x + high.x) / 2, high.y + 0.002, (low.z + high.z) / 2};
    const double radius = std::min(high.x - low.x, high.z - low.z) * 0.45;
    const Colour crust = lighting.shade(rgb(215, 150, 70), centre, {0, 1, 0}, camera.eye());
    const Colour sauce = lighting.shade(rgb(205, 95, 40), centre, {0, 1, 0}, camera.eye());
    const Colour salami = lighting.shade(rgb(150, 40, 35), centre, {0, 1, 0}, camera.eye());
    const Colour inside = lighting.shade(rgb(170, 140, 95), centre, {0, 1, 0}, camera.eye());
    // Box inside, crust, sauce and salami share one entry because they are almost at the same
    // depth. Their order is fixed by the order of painting here, not by sorting.
    scene.add(camera.depth(centre) - 0.03, [&camera, centre, radius, crust, sauce, salami, inside, low, high](cairo_t* cr) {
        setColour(cr, inside);
        fillProjected(cr, camera, {{low.x + 0.01, high.y + 0.001, low.z + 0.01}, {high.x - 0.01, high.y + 0.001, low.z + 0.01},
                                   {high.x - 0.01, high.y + 0.001, high.z - 0.01}, {low.x + 0.01, high.y + 0.001, high.z - 0.01}});
        auto disc = [&](Vec3 c, double r) {
            std::vector<Vec3> points;
            // Twenty points, 18 degrees apart, approximate a level circle. Projecting them one by
            // one gives the correct perspective, which a plain screen ellipse would only
            // approximate.
            for (int i = 0; i < 20; ++i) points.push_back(c + Vec3{std::cos(i * M_PI / 10) * r, 0, std::sin(i * M_PI / 10) * r});
            fillProjected(cr, camera, points);
        };
        setColour(cr, crust);
        disc(centre, radius);
        setColour(cr, sauce);
        disc(centre, radius * 0.86);
        setColour(cr, salami);
        // Seeding from the position gives a box the same topping whenever it is drawn and usually
        // a different one from its neighbours. With the centre at x = 1.2 and z = -3 the seed is
        // 90 + 5. The absolute value matters because converting a negative double to unsigned is
        // undefined.
        Random random(static_cast<std::uint64_t>(std::fabs(centre.x * 100 + centre.z * 10)) + 5);
        for (int i = 0; i < 7; ++i) {
            // A slice lies at most 0.7 of the radius out and is 0.12 in radius, so it ends at
            // 0.82, inside the sauce at 0.86.
            const double a = random.range(0, 2 * M_PI), d = random.range(0.1, 0.7) * radius;
            disc(centre + Vec3{std::cos(a) * d, 0.001, std::sin(a) * d}, radius * 0.12);
        }
    });
}

void addCable(Scene& scene, Vec3 from, Vec3 to, double sag, Colour colour) {
    const Camera& camera = scene.camera();
    const Colour c = scene.lighting().shadeFacing(colour, (from + to) * 0.5, camera.eye());
    // A cable hangs in a curve between its ends; one lying flat (no sag) snakes a little instead.
    const Vec3 along = to - from;
    // A horizontal direction at right angles to the cable, scaled to 12 percent of its length, so
    // longer cables snake more widely.
    const Vec3 across = normalised(Vec3{-along.z, 0, along.x}) * (length(along) * 0.12);
    // Derived from the starting point, so cables from different places bend differently while the
    // same cable keeps its shape on each run.
    const double phase = std::fmod(std::fabs(from.x * 7.3 + from.z * 3.1), 6.28);
    scene.add(camera.depth((from + to) * 0.5), [&camera, from, to, sag, c, across, phase](cairo_t* cr) {
        cairo_new_path(cr);
        for (int i = 0; i <= 24; ++i) {
            const double t = i / 24.0;
            // The factor 4t(1 - t) is 0 at both ends and 1 in the middle, so sag is the drop in
            // metres at the midpoint. A quarter of the way along, the cable has dropped 0.75 of
            // it.
            Vec3 p = lerp(from, to, t) - Vec3{0, sag * 4 * t * (1 - t), 0};
            // Only an exact zero selects the snaking form. The second sine is zero at both ends,
            // which keeps them fixed at from and to.
            if (sag == 0) p = p + across * (std::sin(t * 6.0 + phase) * std::sin(t * M_PI));
            Point s;
            // If one point cannot be projected, the cable is not stroked at all.
            if (!camera.project(p, &s)) return;
            if (i == 0) cairo_move_to(cr, s.x, s.y);
            else cairo_line_to(cr, s.x, s.y);
        }
        cairo_set_line_width(cr, std::max(0.7, 0.008 * camera.pixelsPerMetre((from + to) * 0.5)));
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColour(cr, c);
        cairo_stroke(cr);
    });
}

// ---- people at their computers ---------------------------------------------------------------------

void addSeatedPerson(Scene& scene, Vec3 seat, Facing facing, const Look& look, Random& random, Colour chair,
                     Colour rim, double lightSide, Colour glow) {
    const Camera& camera = scene.camera();
    Point feet;
    // The seat point lies on the floor, where the chair legs start. Returning here happens before
    // the pose is chosen, so a person who cannot be projected leaves the random stream untouched.
    if (!camera.project(seat, &feet)) return;
    const double ppm = camera.pixelsPerMetre(seat);
    // Chosen now rather than in the callback, so the random stream advances in the order people
    // are added, not in the order they are painted.
    const Pose pose = seatedAtDeskPose(facing, look.build, random);
    FigureLight light;
    light.colour = scene.lighting().shadeFacing({1, 1, 1}, seat + Vec3{0, 1.0, 0}, camera.eye());
    // The screen's glow is added to the room light on the figure alone. The chair colour below is
    // computed without it.
    light.colour = {light.colour.r + glow.r, light.colour.g + glow.g, light.colour.b + glow.b};
    light.side = lightSide;
    light.rim = rim;
    const Colour chairColour = scene.lighting().shadeFacing(chair, seat + Vec3{0, 0.6, 0}, camera.eye());
    const Colour legColour = scale(chairColour, 0.6);
    scene.add(camera.depth(seat), [=](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, feet.x, feet.y);
        // Switches to metres from the feet with y pointing up. Line widths and rectangles below
        // are therefore in metres too.
        cairo_scale(cr, ppm, -ppm);
        // Chair legs, then (for a profile) the seat and back behind the person.
        cairo_set_line_width(cr, 0.025);
        setColour(cr, legColour);
        for (double x : {-0.2, 0.2}) {
            cairo_move_to(cr, x * (facing == Facing::Back || facing == Facing::Front ? 1 : 0.9), 0.0);
            cairo_line_to(cr, x * 0.8, 0.45);
        }
        cairo_stroke(cr);
        if (facing == Facing::Left || facing == Facing::Right) {
            // Gives the sign of the direction the person faces. Facing left, the chair back lies
            // around x = 0.24, on the right and so behind the person.
            const double f = facing == Facing::Left ? -1 : 1;
            setColour(cr, chairColour);
            roundedRectangle(cr, -f * 0.24 - 0.03, 0.47, 0.06, 0.5, 0.02);
            cairo_fill(cr);
            // The rectangle needs its left edge, and which end that is depends on the direction:
            // facing left the seat runs from -0.22 to 0.24, facing right from -0.24 to 0.22.
            roundedRectangle(cr, std::min(-f * 0.24, f * 0.22), 0.42, 0.46, 0.06, 0.02);
            cairo_fill(cr);
        } else if (facing == Facing::Front) {
            // Seen from the front, the chair back is behind the person, so it is painted before
            // the figure and shows only around it.
            setColour(cr, chairColour);
            roundedRectangle(cr, -0.23, 0.5, 0.46, 0.5, 0.05);
            cairo_fill(cr);
        }
        // Undone before the figure because drawFigure is given the feet in pixels and the scale
        // itself. Left in place, the scaling would be applied twice.
        cairo_restore(cr);
        drawFigure(cr, feet, ppm, pose, look, light);
        // Seen from behind, the chair back is nearer the eye than the person, so it goes over the
        // finished figure. The metre scale has to be set up again for it, and the gradient uses
        // the same units.
        if (facing == Facing::Back) {
            cairo_save(cr);
            cairo_translate(cr, feet.x, feet.y);
            cairo_scale(cr, ppm, -ppm);
            roundedRectangle(cr, -0.22, 0.44, 0.44, 0.42, 0.05);
            cairo_pattern_t* shade = cairo_pattern_create_linear(-0.22, 0, 0.22, 0);
            const Colour c = chairColour;
            cairo_pattern_add_color_stop_rgb(shade, 0, c.r * 0.6, c.g * 0.6, c.b * 0.6);
            cairo_pattern_add_color_stop_rgb(shade, 0.35, c.r * 1.1, c.g * 1.1, c.b * 1.1);
            cairo_pattern_add_color_stop_rgb(shade, 1, c.r * 0.7, c.g * 0.7, c.b * 0.7);
            cairo_set_source(cr, shade);
            cairo_fill(cr);
            cairo_pattern_destroy(shade);
            cairo_restore(cr);
        }
    });
}

} // namespace quillox::pictures
