// figures.cpp - the jointed, shaded people (see figures.h).
//
// Everything below draws in metres with y up: drawFigure() sets that transform once. Drawing
// order decides what covers what: the far limbs, the legs, the torso, the near limbs, the neck,
// the head, and last the hair that falls over the back.
#include "tools/pictures/figures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillox::pictures {

namespace {

// Both helpers work channel by channel and do not clamp, so a strong light can push a channel
// above 1. Cairo clamps colour values to 0..1 when it receives them, so bright parts saturate and
// do not wrap.
Colour multiply(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Colour plus(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
Point mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
Point at(Point a, double dx, double dy) { return {a.x + dx, a.y + dy}; }

// Pairs a borrowed Cairo context with the light for one figure. The methods are const because they
// change only the context's state, and they take the current transform as given: metres, with y
// pointing up.
struct Painter {
    cairo_t* cr;
    FigureLight light;
    double pixel;  // one screen pixel in metres, for deciding how much detail to draw

    // Tints a surface colour by the main light. roundShade() and flat() both go through here, so
    // passing an already lit colour to either would apply the light twice.
    Colour lit(Colour c) const { return multiply(c, light.colour); }

    // A gradient across a round body part from edge `a` to edge `b`: dark on the side away from
    // the light, a soft highlight towards it, a thin rim where the extra light catches it.
    cairo_pattern_t* roundShade(Point a, Point b, Colour base, double roundness = 1.0) const {
        // Projects the edge-to-edge vector on the light direction; only the sign matters, so it
        // needs no normalising. The fixed 0.45 for y means light also comes from above: with a
        // vertical `across` the upper edge is the lit one whatever light.side is. With across =
        // (1, 0) and side = 1 the result is 1, so edge `b` is lit.
        const Point across = b - a;
        const double towardLight = across.x * light.side + across.y * 0.45;
        const bool bLit = towardLight > 0;
        // The caller owns the returned pattern and must destroy it.
        cairo_pattern_t* p = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
        const Colour c = lit(base);
        // Roundness sets the contrast. At 1 the dark edge is 0.5 of the base and the highlight
        // 1.22; at 0.6 they are 0.7 and 1.132, which looks flatter.
        const Colour dark = scale(c, 1 - 0.5 * roundness), light1 = scale(c, 1 + 0.22 * roundness);
        // The rim multiplies the unlit base, not `c`, so it keeps its strength when the main light
        // is dim. A black rim adds nothing and leaves that edge at 0.9 of the lit colour for
        // roundness 1.
        const Colour rimmed = plus(scale(c, 1 - 0.1 * roundness), multiply(base, light.rim));
        const Colour first = bLit ? dark : rimmed, last = bLit ? rimmed : dark;
        cairo_pattern_add_color_stop_rgb(p, 0.0, first.r, first.g, first.b);
        // The inner stops swap with the lit side, so the highlight sits at 0.7 when `b` is lit and
        // at 0.3 when `a` is. Beyond the two edges Cairo extends the end colours, so a shape may
        // be wider than its gradient.
        const Colour m1 = bLit ? scale(c, 1 - 0.12 * roundness) : light1;
        const Colour m2 = bLit ? light1 : scale(c, 1 - 0.12 * roundness);
        cairo_pattern_add_color_stop_rgb(p, 0.3, m1.r, m1.g, m1.b);
        cairo_pattern_add_color_stop_rgb(p, 0.7, m2.r, m2.g, m2.b);
        cairo_pattern_add_color_stop_rgb(p, 1.0, last.r, last.g, last.b);
        return p;
    }

    // Fills the current path and consumes it, leaving the gradient as the context's source. Call
    // flat() again before drawing in a plain colour. The context holds its own reference to the
    // pattern, so ours can be dropped at once.
    void fillShaded(Point a, Point b, Colour base, double roundness = 1.0) const {
        cairo_pattern_t* p = roundShade(a, b, base, roundness);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }

    // A limb: the hull of two circles, shaded as a cylinder.
    void limb(Point a, Point b, double widthA, double widthB, Colour base) const {
        // The lower bound on the length avoids dividing by zero when two joints coincide: the
        // normal then becomes (0, 0) instead of NaN.
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::max(1e-6, std::hypot(dx, dy));
        // The normal is the limb's direction turned a quarter turn anticlockwise (y up). For a
        // limb hanging straight down, direction (0, -1), it is (1, 0), so the gradient's end `b`
        // lies on the right.
        const Point n{-dy / len, dx / len};
        const double ra = widthA / 2, rb = widthB / 2;
        const double angle = std::atan2(n.y, n.x);
        cairo_new_path(cr);
        // The first half circle goes round the far side of `a`, the second round the far side of
        // `b`. cairo_arc() joins them with a straight line and closing the path adds the other
        // side. Without the new path above, a leftover current point would be joined to the limb
        // as well.
        cairo_arc(cr, a.x, a.y, ra, angle, angle + M_PI);
        cairo_arc(cr, b.x, b.y, rb, angle + M_PI, angle + 2 * M_PI);
        cairo_close_path(cr);
        const Point m = mid(a, b);
        // The wider end sets the gradient's width, so a tapering limb stays inside it along its
        // whole length.
        const double r = std::max(ra, rb);
        fillShaded(m - n * r, m + n * r, base);
    }

    void ellipseShaded(Point c, double rx, double ry, Colour base, double roundness = 1.0) const {
        // The gradient runs level from side to side, so for an ellipse light.side alone decides
        // which half is bright, and the upward part of the light has no effect.
        ellipsePath(cr, c.x, c.y, rx, ry);
        fillShaded(at(c, -rx, 0), at(c, rx, 0), base, roundness);
    }

    // Only sets the source; the caller builds the path and fills or strokes it. The light changes
    // the colour but not the alpha.
    void flat(Colour c, double alpha = 1.0) const { setColour(cr, lit(c), alpha); }
};

// A closed Catmull-Rom curve through the points.
void smoothClosed(cairo_t* cr, const std::vector<Point>& p) {
    // Needs at least one point, since p[0] is read unconditionally. Any earlier path is dropped,
    // and the new one is left for the caller to fill, clip or stroke.
    const std::size_t n = p.size();
    cairo_new_path(cr);
    cairo_move_to(cr, p[0].x, p[0].y);
    for (std::size_t i = 0; i < n; ++i) {
        // Indices wrap round so that the curve closes without a corner. Adding n before
        // subtracting 1 keeps the unsigned index from underflowing at i = 0.
        const Point p0 = p[(i + n - 1) % n], p1 = p[i], p2 = p[(i + 1) % n], p3 = p[(i + 2) % n];
        // The tangent at a point is half the vector between its neighbours, and a Bezier handle is
        // a third of the tangent, hence the 6. For x values 0, 6, 12, 18 the segment from 6 to 12
        // gets handles at 8 and 10, evenly spaced.
        cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6,
                       p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
    }
    cairo_close_path(cr);
}

// Profile shapes are written for a figure looking right, and their x offsets are multiplied by
// this sign to mirror them. Front and Back also give 1, so callers test profile() first where the
// sign matters.
double facingSign(Facing f) { return f == Facing::Left ? -1.0 : 1.0; }
bool profile(Facing f) { return f == Facing::Left || f == Facing::Right; }

// ---- body parts --------------------------------------------------------------------------------

void drawLeg(const Painter& p, const Pose& pose, const Look& look, int side) {
    const Point hip = pose.hip[side], knee = pose.knee[side], foot = pose.foot[side];
    // The foot point lies on the ground, so the shin stops 7 cm above it and the shoe, drawn
    // afterwards, covers its end.
    const Point ankle = at(foot, 0, 0.07);
    // Only the top of the thigh follows the build. Thigh and shin share the width 0.12 at the
    // knee, so the two limbs meet without a step.
    p.limb(hip, knee, 0.165 * look.build, 0.12, look.trousers);
    p.limb(knee, ankle, 0.12, 0.1, look.trousers);
    // Shoe: seen from the front a rounded block, in profile a long toe forward.
    if (profile(pose.facing)) {
        const double f = facingSign(pose.facing);
        // The centre is moved 0.06 forward with a half length of 0.135, so the shoe reaches 0.195
        // ahead of the foot point and 0.075 behind it.
        p.ellipseShaded(at(foot, f * 0.06, 0.035), 0.135, 0.04, look.shoes, 0.6);
    } else {
        p.ellipseShaded(at(foot, 0, 0.035), 0.062, 0.042, look.shoes, 0.6);
    }
}

// Fills the gap between the tops of the thighs and the torso. The front and back outline takes
// hip[0] as the one with the smaller x; swapped hips would make the outline cross itself.
void drawPelvis(const Painter& p, const Pose& pose, const Look& look) {
    const Point h0 = pose.hip[0], h1 = pose.hip[1];
    const double w = 0.06 * look.build;
    std::vector<Point> outline;
    if (profile(pose.facing)) {
        const Point c = mid(h0, h1);
        outline = {at(c, -0.12, 0.12), at(c, 0.12, 0.12), at(c, 0.13, -0.02), at(c, 0.0, -0.1), at(c, -0.13, -0.02)};
    } else {
        outline = {at(h0, -w, 0.13), at(h1, w, 0.13), at(h1, w + 0.01, -0.04), at(mid(h0, h1), 0, -0.09), at(h0, -w - 0.01, -0.04)};
    }
    smoothClosed(p.cr, outline);
    const Point c = mid(h0, h1);
    // The gradient is wider than the body on purpose. In profile the outline spans about -0.13 to
    // 0.13 of -0.2 to 0.2, which is 0.175 to 0.825 of the gradient, so the trousers do not reach
    // the extreme edge tones.
    p.fillShaded(at(c, -0.2, 0), at(c, 0.2, 0), look.trousers);
}

void drawArm(const Painter& p, const Pose& pose, const Look& look, int side) {
    const Point e = pose.elbow[side], h = pose.hand[side];
    // The joint sits a little below the top of the shoulder's outline, and the sleeve starts
    // inside the torso, so that neither pokes above the shoulder line.
    const Point s = at(pose.shoulder[side], 0, -0.03);
    // The square root makes arms thicken more slowly than the body: a build of 1.21 gives 0.11,
    // not 0.121.
    const double upper = 0.1 * std::sqrt(look.build);
    // The direction is found by comparing with the neck, not from the side index, so the sleeve
    // starts towards the body's middle on either side. In profile the shoulders lie over each
    // other and no shift is needed.
    const double inward = profile(pose.facing) ? 0.0 : (s.x < pose.neck.x ? 0.04 : -0.04);
    const Point root = at(s, inward, -0.02);
    if (look.longSleeves) {
        p.limb(root, e, upper + 0.012, 0.09, look.shirt);
        // The sleeve stops at 85% of the forearm. For a forearm of 0.28 m the cuff ends 0.042 m
        // before the hand's centre, less than the hand's 0.05 half height, so no gap shows.
        p.limb(e, lerpPoint(e, h, 0.85), 0.09, 0.075, look.shirt);
        p.ellipseShaded(h, 0.044, 0.05, look.skin, 0.7);
        return;
    }
    // Short sleeves: the bare arm goes down first and the sleeve last, over it. The sleeve is 0.02
    // wider at its root so that no skin shows along its edges, and it ends 45% of the way to the
    // elbow.
    p.limb(s, e, upper, 0.082, look.skin);
    p.limb(e, h, 0.082, 0.062, look.skin);
    p.ellipseShaded(h, 0.044, 0.05, look.skin, 0.7);
    p.limb(root, lerpPoint(s, e, 0.45), upper + 0.02, upper + 0.016, look.shirt);
}

void drawTorso(const Painter& p, const Pose& pose, const Look& look) {
    const Point n = pose.neck, s0 = pose.shoulder[0], s1 = pose.shoulder[1], h0 = pose.hip[0], h1 = pose.hip[1];
    std::vector<Point> outline;
    const double b = look.build;
    if (profile(pose.facing)) {
        const double f = facingSign(pose.facing);
        const Point s = mid(s0, s1), h = mid(h0, h1);
        // A heavier build pushes only the front of the body out: build 1.2 gives 0.112, while the
        // back keeps its fixed offsets.
        const double belly = 0.1 + 0.06 * (b - 1);
        // The points run from the nape down the back, forward along the hem and up the front to
        // the throat. New points must keep this order or the outline will cross itself.
        outline = {at(n, -f * 0.06, 0.01),        at(s, -f * 0.11, -0.04), at(lerpPoint(s, h, 0.6), -f * 0.1, 0),
                   at(h, -f * 0.12, -0.03),       at(h, f * (belly + 0.01), -0.03), at(lerpPoint(s, h, 0.6), f * (belly + 0.02), 0),
                   at(s, f * 0.12, -0.12),        at(n, f * 0.05, 0.0)};
    } else {
        // The waist lies 62% of the way from shoulder to hip, so it follows the pose when the
        // figure leans or slumps.
        const Point waist0 = lerpPoint(s0, h0, 0.62), waist1 = lerpPoint(s1, h1, 0.62);
        const double collar = pose.facing == Facing::Front ? -0.035 : 0.0;
        // Runs from the left of the neck over that shoulder, down the side, along the hem and back
        // up mirrored. The last point is the neckline, which dips 3.5 cm in front and lies level
        // behind.
        outline = {at(n, -0.062, 0.0),
                   at(s0, 0.05, 0.035),
                   at(s0, -0.035, 0.0),
                   at(s0, -0.02 * b, -0.2),
                   at(waist0, -0.03 * b + 0.03, 0),
                   at(h0, -0.07 * b, -0.02),
                   at(mid(h0, h1), 0, -0.035),
                   at(h1, 0.07 * b, -0.02),
                   at(waist1, 0.03 * b - 0.03, 0),
                   at(s1, 0.02 * b, -0.2),
                   at(s1, 0.035, 0.0),
                   at(s1, -0.05, 0.035),
                   at(n, 0.062, 0.0),
                   at(n, 0.0, collar)};
    }
    smoothClosed(p.cr, outline);
    const Point c = mid(mid(s0, s1), mid(h0, h1));
    // In profile both shoulders share one x, so this gives only 0.08 and the minimum of 0.16 below
    // takes over. From the front at build 1 it is 0.175 + 0.08 = 0.255.
    const double half = std::fabs(s1.x - s0.x) / 2 + 0.08;
    cairo_save(p.cr);
    // The clip keeps folds and print inside the shirt; the chest band is 0.5 m wide and relies on
    // it for its ends. The path must be preserved because the shading fill that follows still
    // needs it.
    cairo_clip_preserve(p.cr);
    p.fillShaded(at(c, -std::max(half, 0.16), 0), at(c, std::max(half, 0.16), 0), look.shirt);
    // Folds where the shirt gathers above the belt, and a shadow under the chest.
    if (p.pixel < 0.02) {
        // Folds are drawn above 50 pixels per metre. At that limit the stroke is 0.6 pixel wide,
        // and at smaller scales it would only muddy the shirt.
        cairo_set_line_width(p.cr, 0.012);
        p.flat(scale(look.shirt, 0.72), 0.5);
        const Point hm = mid(h0, h1);
        for (int i = -1; i <= 1; ++i) {
            cairo_move_to(p.cr, hm.x + i * 0.07, hm.y + 0.05);
            cairo_curve_to(p.cr, hm.x + i * 0.08 + 0.02, hm.y + 0.1, hm.x + i * 0.05, hm.y + 0.14, hm.x + i * 0.06 + 0.01, hm.y + 0.2);
            cairo_stroke(p.cr);
        }
    }
    if (look.shirtPrint && pose.facing == Facing::Front) {
        const Point chest = lerpPoint(mid(s0, s1), mid(h0, h1), 0.3);
        p.flat(look.printColour, 0.85);
        // The remainder lets larger design numbers reuse the four designs; 3 falls to the default
        // case.
        switch (look.printDesign % 4) {
        case 0:  // a round logo
            cairo_arc(p.cr, chest.x, chest.y, 0.055, 0, 2 * M_PI);
            cairo_fill(p.cr);
            // Painting a smaller disc in the shirt's colour turns the logo into a ring.
            p.flat(look.shirt, 0.9);
            cairo_arc(p.cr, chest.x, chest.y, 0.03, 0, 2 * M_PI);
            cairo_fill(p.cr);
            break;
        case 1:  // a line of lettering and a smaller one under it
            cairo_rectangle(p.cr, chest.x - 0.09, chest.y + 0.01, 0.18, 0.035);
            cairo_rectangle(p.cr, chest.x - 0.06, chest.y - 0.035, 0.12, 0.018);
            cairo_fill(p.cr);
            break;
        case 2:  // a band across the chest
            cairo_rectangle(p.cr, chest.x - 0.25, chest.y - 0.02, 0.5, 0.05);
            cairo_fill(p.cr);
            break;
        default:  // a picture: a square with a darker heart
            roundedRectangle(p.cr, chest.x - 0.075, chest.y - 0.06, 0.15, 0.11, 0.015);
            cairo_fill(p.cr);
            p.flat(scale(look.printColour, 0.35), 0.9);
            ellipsePath(p.cr, chest.x, chest.y - 0.005, 0.04, 0.03);
            cairo_fill(p.cr);
            break;
        }
    }
    cairo_restore(p.cr);
    // Restoring removes the clip, line width and source, but the path is not part of Cairo's saved
    // state and has to be cleared separately.
    cairo_new_path(p.cr);
}

void drawNeck(const Painter& p, const Pose& pose, const Look& look) {
    // The neck reaches up behind the head, which is drawn later and hides the join. In a standing
    // pose of 1.78 m its end is at about 1.58 m, above the chin at about 1.55 m.
    const Point top = lerpPoint(pose.head, pose.neck, 0.45);
    // Shadowed: the chin keeps the light off the neck.
    p.limb(at(pose.neck, 0, 0.02), top, 0.105, 0.1, scale(look.skin, 0.78));
}

// ---- heads -----------------------------------------------------------------------------------------

constexpr double headHalfWidth = 0.078, headHalfHeight = 0.112;

void hairBehind(const Painter& p, const Pose& pose, const Look& look) {
    // Back views leave long hair to hairOverBack(), since there it must lie over the shirt and not
    // behind the body.
    if (look.hairStyle != HairStyle::Long || pose.facing == Facing::Back) return;
    const Point c = pose.head;
    if (profile(pose.facing)) {
        const double f = facingSign(pose.facing);
        smoothClosed(p.cr, {at(c, f * 0.02, 0.12), at(c, -f * 0.1, 0.06), at(c, -f * 0.13, -0.2), at(c, -f * 0.02, -0.27), at(c, f * 0.0, -0.05)});
    } else {
        smoothClosed(p.cr, {at(c, 0, 0.13), at(c, -0.105, 0.06), at(c, -0.13, -0.18), at(c, -0.1, -0.29), at(c, 0.1, -0.29), at(c, 0.13, -0.18), at(c, 0.105, 0.06)});
    }
    p.fillShaded(at(c, -0.13, 0), at(c, 0.13, 0), scale(look.hair, 0.85));
}

void frontFace(const Painter& p, const Pose& pose, const Look& look) {
    const Point c = pose.head;
    // A turned head is suggested by sliding the features, not by moving the skull. A headTurn of 1
    // moves the eyes 2.2 cm, the chin half of that, the ears 0.3 of it and the shadow under the
    // nose 1.2 times it, so nearer parts travel further.
    const double t = pose.headTurn * 0.022, hw = headHalfWidth, hh = headHalfHeight;
    // Ears first, the face covers their inner edge.
    p.ellipseShaded(at(c, -hw + 0.004 + t * 0.3, -0.008), 0.017, 0.03, scale(look.skin, 0.9), 0.6);
    p.ellipseShaded(at(c, hw - 0.004 + t * 0.3, -0.008), 0.017, 0.03, scale(look.skin, 0.9), 0.6);
    smoothClosed(p.cr, {at(c, 0, hh), at(c, -hw * 0.92, hh * 0.55), at(c, -hw, -0.01), at(c, -hw * 0.78, -hh * 0.62),
                        at(c, t * 0.5, -hh), at(c, hw * 0.78, -hh * 0.62), at(c, hw, -0.01), at(c, hw * 0.92, hh * 0.55)});
    p.fillShaded(at(c, -hw, 0), at(c, hw, 0), look.skin, 0.8);
    if (look.beard) {
        // The beard hangs 1.2 cm below the chin, and its upper edge lies above the mouth. That
        // works because the mouth is painted later, on top of it.
        smoothClosed(p.cr, {at(c, -hw * 0.95, -0.01), at(c, -hw * 0.75, -hh * 0.7), at(c, t * 0.5, -hh - 0.012),
                            at(c, hw * 0.75, -hh * 0.7), at(c, hw * 0.95, -0.01), at(c, t + 0.03, -0.05), at(c, t - 0.03, -0.05)});
        p.flat(scale(look.hair, 0.9), 0.88);
        cairo_fill(p.cr);
    }
    if (p.pixel > 0.02) {
        // Too small for features: two shadows for the eyes are all that reads.
        p.flat(scale(look.skin, 0.55), 0.7);
        ellipsePath(p.cr, c.x - 0.032 + t, c.y + 0.002, 0.02, 0.011);
        ellipsePath(p.cr, c.x + 0.032 + t, c.y + 0.002, 0.02, 0.011);
        cairo_fill(p.cr);
        return;
    }
    const Colour dark = rgb(40, 28, 24);
    for (int side = -1; side <= 1; side += 2) {
        const Point eye = at(c, side * 0.032 + t, 0.004);
        // Socket shadow, white, iris.
        p.flat(scale(look.skin, 0.72), 0.6);
        ellipsePath(p.cr, eye.x, eye.y + 0.004, 0.021, 0.012);
        cairo_fill(p.cr);
        // Above about 167 pixels per metre the white of the eye is at least two pixels high and
        // worth drawing; below that one dark ellipse stands for the whole eye.
        if (p.pixel < 0.006) {
            p.flat(rgb(235, 230, 225));
            ellipsePath(p.cr, eye.x, eye.y, 0.013, 0.0065);
            cairo_fill(p.cr);
            p.flat(rgb(60, 45, 35));
            // The iris moves a further 0.4 of the turn inside the eye, so the gaze follows the
            // head. Its radius of 0.0062 just fits the white's half height of 0.0065.
            cairo_arc(p.cr, eye.x + t * 0.4, eye.y, 0.0062, 0, 2 * M_PI);
            cairo_fill(p.cr);
        } else {
            p.flat(dark);
            ellipsePath(p.cr, eye.x + t * 0.3, eye.y, 0.011, 0.0055);
            cairo_fill(p.cr);
        }
        // Brow.
        cairo_set_line_width(p.cr, 0.0075);
        cairo_set_line_cap(p.cr, CAIRO_LINE_CAP_ROUND);
        p.flat(scale(look.hair, 0.9), 0.9);
        // Multiplying by `side` mirrors the brow: it starts 1.4 cm towards the nose from the eye's
        // centre and ends 1.9 cm towards the temple.
        cairo_move_to(p.cr, eye.x - side * 0.014, eye.y + 0.019);
        cairo_curve_to(p.cr, eye.x - side * 0.004, eye.y + 0.026, eye.x + side * 0.01, eye.y + 0.025, eye.x + side * 0.019, eye.y + 0.018);
        cairo_stroke(p.cr);
    }
    // Nose: a shadow down its side and under it.
    p.flat(scale(look.skin, 0.68), 0.75);
    cairo_set_line_width(p.cr, 0.007);
    cairo_move_to(p.cr, c.x + t + 0.006, c.y - 0.0);
    cairo_curve_to(p.cr, c.x + t + 0.012, c.y - 0.02, c.x + t + 0.016, c.y - 0.032, c.x + t + 0.01, c.y - 0.043);
    cairo_stroke(p.cr);
    ellipsePath(p.cr, c.x + t * 1.2, c.y - 0.046, 0.017, 0.006);
    cairo_fill(p.cr);
    // Mouth.
    const double my = c.y - 0.07;
    if (pose.smile) {
        // Two curves share raised corners, and the lower one sags more, which leaves a narrow
        // crescent of teeth between them. The path is preserved after the fill so that the same
        // crescent can be outlined as lips.
        cairo_move_to(p.cr, c.x + t - 0.027, my + 0.006);
        cairo_curve_to(p.cr, c.x + t - 0.012, my - 0.012, c.x + t + 0.012, my - 0.012, c.x + t + 0.027, my + 0.006);
        cairo_curve_to(p.cr, c.x + t + 0.01, my - 0.002, c.x + t - 0.01, my - 0.002, c.x + t - 0.027, my + 0.006);
        p.flat(rgb(245, 240, 235));
        cairo_fill_preserve(p.cr);
        p.flat(rgb(120, 50, 45), 0.8);
        cairo_set_line_width(p.cr, 0.004);
        cairo_stroke(p.cr);
    } else {
        p.flat(rgb(140, 70, 65), 0.75);
        cairo_set_line_width(p.cr, 0.006);
        cairo_move_to(p.cr, c.x + t - 0.022, my);
        cairo_curve_to(p.cr, c.x + t - 0.008, my - 0.004, c.x + t + 0.008, my - 0.004, c.x + t + 0.022, my);
        cairo_stroke(p.cr);
    }
    if (look.glasses) {
        cairo_set_line_width(p.cr, 0.0045);
        p.flat(rgb(30, 30, 35));
        for (int side = -1; side <= 1; side += 2) {
            roundedRectangle(p.cr, c.x + side * 0.033 + t - 0.022, c.y - 0.012, 0.044, 0.03, 0.008);
            cairo_stroke(p.cr);
        }
        // The bridge joins the inner rims: a lens centred at 0.033 with a width of 0.044 starts at
        // 0.011 from the middle.
        cairo_move_to(p.cr, c.x + t - 0.011, c.y + 0.006);
        cairo_line_to(p.cr, c.x + t + 0.011, c.y + 0.006);
        cairo_stroke(p.cr);
    }
}

void frontHair(const Painter& p, const Pose& pose, const Look& look) {
    const Point c = pose.head;
    const double hw = headHalfWidth, hh = headHalfHeight;
    switch (look.hairStyle) {
    case HairStyle::Bald:
        return;
    case HairStyle::Cap: {
        smoothClosed(p.cr, {at(c, -hw - 0.008, 0.035), at(c, -hw * 0.8, hh * 0.85), at(c, 0, hh + 0.03), at(c, hw * 0.8, hh * 0.85), at(c, hw + 0.008, 0.035)});
        p.fillShaded(at(c, -hw, 0), at(c, hw, 0), look.hair);
        // The brim is wider than the crown by about 2 cm on either side and shifts with the head's
        // turn. It is drawn second to cover the crown's lower edge.
        ellipsePath(p.cr, c.x + pose.headTurn * 0.02, c.y + 0.035, hw + 0.03, 0.018);
        p.fillShaded(at(c, -hw, 0), at(c, hw, 0), scale(look.hair, 0.8));
        return;
    }
    default:
        break;
    }
    // `volume` is how far the hair stands off the skull, and `sides` how low it comes relative to
    // the head's centre: long hair ends 9 cm below it, a buzz cut 3 cm above.
    const double volume = look.hairStyle == HairStyle::Curly ? 0.03 : (look.hairStyle == HairStyle::Buzz ? 0.004 : 0.014);
    const double sides = look.hairStyle == HairStyle::Long ? -0.09 : (look.hairStyle == HairStyle::Buzz ? 0.03 : 0.005);
    // A ponytail pulls the hairline up to 0.081 above the head's centre; the other styles leave it
    // at about 0.058. The outline goes over the outside of the hair first, then returns along this
    // hairline, leaving the face free.
    const double fringe = look.hairStyle == HairStyle::Ponytail ? hh * 0.72 : hh * 0.52;
    smoothClosed(p.cr, {at(c, -hw - volume * 0.6, sides), at(c, -hw * 0.95 - volume, hh * 0.6), at(c, -hw * 0.5, hh + volume),
                        at(c, hw * 0.3, hh + volume * 1.05), at(c, hw * 0.95 + volume, hh * 0.6), at(c, hw + volume * 0.6, sides),
                        at(c, hw * 0.88, hh * 0.35), at(c, hw * 0.4, fringe), at(c, -hw * 0.3, fringe + 0.008), at(c, -hw * 0.9, hh * 0.35)});
    const Colour hair = look.hairStyle == HairStyle::Buzz ? mix(look.hair, look.skin, 0.45) : look.hair;
    p.fillShaded(at(c, -hw - 0.02, 0), at(c, hw + 0.02, 0), hair);
    if (look.hairStyle == HairStyle::Curly) {
        Random bumps(static_cast<std::uint64_t>(std::fabs(c.x * 1000 + c.y * 7000)) + 3);
        for (int i = 0; i < 9; ++i) {
            // Nine curls spread over the top of the head from 9 to 171 degrees, 20.25 degrees
            // apart. Stopping short of 0 and 180 keeps them above the ears.
            const double a = M_PI * (0.05 + 0.9 * i / 8.0);
            p.ellipseShaded(at(c, std::cos(a) * (hw + 0.01), 0.02 + std::sin(a) * (hh * 0.8)), 0.028, 0.026, hair, 0.7);
        }
    }
}

void backHead(const Painter& p, const Pose& pose, const Look& look) {
    const Point c = pose.head;
    const double hw = headHalfWidth, hh = headHalfHeight;
    p.ellipseShaded(at(c, -hw + 0.002, -0.008), 0.016, 0.03, scale(look.skin, 0.85), 0.6);
    p.ellipseShaded(at(c, hw - 0.002, -0.008), 0.016, 0.03, scale(look.skin, 0.85), 0.6);
    smoothClosed(p.cr, {at(c, 0, hh), at(c, -hw, hh * 0.4), at(c, -hw * 0.9, -hh * 0.5), at(c, 0, -hh * 0.95), at(c, hw * 0.9, -hh * 0.5), at(c, hw, hh * 0.4)});
    p.fillShaded(at(c, -hw, 0), at(c, hw, 0), scale(look.skin, 0.9));
    // `low` is the height of the nape line, and these starting values serve the styles without a
    // case of their own. A bald head returns with the bare skull already painted.
    double volume = 0.012, low = -hh * 0.55;
    switch (look.hairStyle) {
    case HairStyle::Bald: return;
    case HairStyle::Buzz: volume = 0.003; low = -hh * 0.5; break;
    case HairStyle::Curly: volume = 0.03; low = -hh * 0.6; break;
    case HairStyle::Long: low = -hh * 0.6; break;
    default: break;
    }
    const Colour hair = look.hairStyle == HairStyle::Buzz ? mix(look.hair, look.skin, 0.4) : look.hair;
    smoothClosed(p.cr, {at(c, 0, hh + volume), at(c, -hw - volume, hh * 0.35), at(c, -hw - volume * 0.5, low + 0.02), at(c, -hw * 0.4, low - 0.008),
                        at(c, hw * 0.4, low - 0.008), at(c, hw + volume * 0.5, low + 0.02), at(c, hw + volume, hh * 0.35)});
    p.fillShaded(at(c, -hw - volume, 0), at(c, hw + volume, 0), hair);
    if (look.hairStyle == HairStyle::Cap) {
        // The cap goes over the hair already drawn, so the hair below its edge stays visible at
        // the nape.
        smoothClosed(p.cr, {at(c, -hw - 0.01, 0.03), at(c, -hw * 0.8, hh * 0.9), at(c, 0, hh + 0.03), at(c, hw * 0.8, hh * 0.9), at(c, hw + 0.01, 0.03), at(c, 0, 0.015)});
        p.fillShaded(at(c, -hw, 0), at(c, hw, 0), look.shirt);
    }
}

void hairOverBack(const Painter& p, const Pose& pose, const Look& look) {
    // Must run after the torso and the head, because this hair lies on top of both. Long hair ends
    // 0.33 below the head's centre, well past the neck joint, which is about 0.19 below it when
    // standing.
    if (pose.facing != Facing::Back) return;
    const Point c = pose.head;
    if (look.hairStyle == HairStyle::Long) {
        smoothClosed(p.cr, {at(c, 0, 0.1), at(c, -0.095, 0.04), at(c, -0.115, -0.2), at(c, -0.08, -0.33), at(c, 0.08, -0.33), at(c, 0.115, -0.2), at(c, 0.095, 0.04)});
        p.fillShaded(at(c, -0.12, 0), at(c, 0.12, 0), look.hair);
    } else if (look.hairStyle == HairStyle::Ponytail) {
        p.limb(at(c, 0, -0.03), at(c, 0.01, -0.28), 0.06, 0.035, look.hair);
    }
}

void profileHead(const Painter& p, const Pose& pose, const Look& look) {
    const Point c = pose.head;
    const double f = facingSign(pose.facing);
    // From the back of the skull over the forehead to the nose tip at 0.108, then lips, chin and
    // jaw. Mirroring by `f` reverses the winding, which does not matter for filling a single
    // outline.
    smoothClosed(p.cr, {at(c, -f * 0.085, 0.06), at(c, -f * 0.02, 0.115), at(c, f * 0.06, 0.085), at(c, f * 0.082, 0.03),
                        at(c, f * 0.108, -0.022), at(c, f * 0.086, -0.042), at(c, f * 0.088, -0.062), at(c, f * 0.074, -0.098),
                        at(c, f * 0.02, -0.112), at(c, -f * 0.035, -0.075), at(c, -f * 0.09, -0.02)});
    // For a figure looking left the gradient's ends swap places, but roundShade() judges the lit
    // side by real x, so the light stays on the same side of the picture.
    p.fillShaded(at(c, -f * 0.09, 0), at(c, f * 0.1, 0), look.skin, 0.7);
    if (look.beard) {
        smoothClosed(p.cr, {at(c, -f * 0.03, -0.02), at(c, f * 0.07, -0.05), at(c, f * 0.08, -0.1), at(c, f * 0.015, -0.118), at(c, -f * 0.04, -0.07)});
        p.flat(look.hair, 0.85);
        cairo_fill(p.cr);
    }
    p.ellipseShaded(at(c, -f * 0.012, -0.008), 0.018, 0.03, scale(look.skin, 0.85), 0.6);
    if (p.pixel < 0.008) {
        // Close enough for features: the ear's hollow, the brow, the eye, a nostril, the lips.
        p.flat(scale(look.skin, 0.55), 0.7);
        ellipsePath(p.cr, c.x - f * 0.008, c.y - 0.006, 0.007, 0.015);
        cairo_fill(p.cr);
        cairo_set_line_cap(p.cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(p.cr, 0.008);
        p.flat(scale(look.hair, 0.9), 0.9);
        cairo_move_to(p.cr, c.x + f * 0.045, c.y + 0.028);
        cairo_line_to(p.cr, c.x + f * 0.078, c.y + 0.026);
        cairo_stroke(p.cr);
        p.flat(rgb(240, 236, 230));
        ellipsePath(p.cr, c.x + f * 0.066, c.y + 0.006, 0.011, 0.0055);
        cairo_fill(p.cr);
        p.flat(rgb(50, 38, 30));
        // The iris sits 4 mm ahead of the white's centre, so the eye looks where the head points.
        ellipsePath(p.cr, c.x + f * 0.07, c.y + 0.006, 0.005, 0.0055);
        cairo_fill(p.cr);
        p.flat(scale(look.skin, 0.6), 0.8);
        ellipsePath(p.cr, c.x + f * 0.09, c.y - 0.034, 0.008, 0.004);
        cairo_fill(p.cr);
        cairo_set_line_width(p.cr, 0.005);
        p.flat(rgb(150, 75, 70), 0.8);
        cairo_move_to(p.cr, c.x + f * 0.088, c.y - 0.062);
        cairo_line_to(p.cr, c.x + f * 0.066, c.y - 0.064);
        cairo_stroke(p.cr);
        // The cheek turns away from the light towards the ear.
        p.flat(scale(look.skin, 0.7), 0.25);
        ellipsePath(p.cr, c.x + f * 0.02, c.y - 0.04, 0.035, 0.05);
        cairo_fill(p.cr);
    } else {
        p.flat(rgb(40, 30, 25), 0.85);
        ellipsePath(p.cr, c.x + f * 0.062, c.y + 0.006, 0.006, 0.005);
        cairo_fill(p.cr);
    }
    if (look.glasses) {
        cairo_set_line_width(p.cr, 0.005);
        p.flat(rgb(30, 30, 35));
        cairo_move_to(p.cr, c.x + f * 0.075, c.y + 0.012);
        cairo_line_to(p.cr, c.x - f * 0.01, c.y + 0.012);
        cairo_stroke(p.cr);
        // Only the lens centre is mirrored. The rectangle's x is its left edge and the width runs
        // rightwards, so half the width is subtracted for both directions.
        roundedRectangle(p.cr, c.x + f * 0.058 - 0.008, c.y - 0.008, 0.016, 0.028, 0.006);
        cairo_stroke(p.cr);
    }
    if (look.hairStyle == HairStyle::Bald) return;
    const double v = look.hairStyle == HairStyle::Curly ? 0.03 : (look.hairStyle == HairStyle::Buzz ? 0.002 : 0.012);
    const double low = look.hairStyle == HairStyle::Long ? -0.25 : -0.07;
    smoothClosed(p.cr, {at(c, f * 0.07, 0.07), at(c, f * 0.02, 0.118 + v), at(c, -f * (0.07 + v), 0.085 + v), at(c, -f * (0.1 + v), 0.0),
                        at(c, -f * (0.085 + v * 0.5), low), at(c, -f * 0.045, low + 0.02), at(c, -f * 0.035, 0.02), at(c, f * 0.03, 0.07)});
    const Colour hair = look.hairStyle == HairStyle::Buzz ? mix(look.hair, look.skin, 0.45) : look.hair;
    // A cap uses the hair's outline in the shirt's colour, and the peak added below then sticks
    // out in front of the forehead.
    p.fillShaded(at(c, -f * 0.1, 0), at(c, f * 0.08, 0), look.hairStyle == HairStyle::Cap ? look.shirt : hair);
    if (look.hairStyle == HairStyle::Cap) {
        smoothClosed(p.cr, {at(c, f * 0.06, 0.07), at(c, f * 0.15, 0.065), at(c, f * 0.15, 0.055), at(c, f * 0.05, 0.06)});
        p.flat(scale(look.shirt, 0.8));
        cairo_fill(p.cr);
    }
}

} // namespace

// Gives `a` at t = 0 and `b` at t = 1; values outside that range continue along the same line.
Point lerpPoint(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

Facing facingFor(const Camera& camera, Vec3 position, Vec3 direction) {
    Vec3 toEye = camera.eye() - position;
    // Only the ground direction to the viewer counts, so a high camera does not change the choice.
    // The figure's own direction is not flattened, so a slope in it lowers the value compared
    // below.
    toEye.y = 0;
    const double along = dot(normalised(direction), normalised(toEye));
    // 0.55 is the cosine of about 57 degrees: the front and back views each cover 57 degrees to
    // either side, and the profiles share the remaining sectors of about 67 degrees.
    if (along > 0.55) return Facing::Front;
    if (along < -0.55) return Facing::Back;
    Point a, b;
    const Vec3 lift{0, 1, 0};
    // Left or right is decided on screen: two points 1 m above the ground, the second 0.3 m along
    // the direction, are compared by x. If either cannot be projected, the front view is the
    // fallback.
    if (!camera.project(position + lift, &a) || !camera.project(position + lift + normalised(direction) * 0.3, &b)) return Facing::Front;
    return b.x > a.x ? Facing::Right : Facing::Left;
}

// ---- poses --------------------------------------------------------------------------------------------

Look randomLook(Random& random) {
    static const Colour skins[] = {rgb(236, 196, 170), rgb(226, 182, 152), rgb(214, 166, 134), rgb(240, 205, 180),
                                   rgb(196, 144, 108), rgb(160, 110, 80),  rgb(120, 80, 58),   rgb(230, 190, 160)};
    static const Colour hairs[] = {rgb(52, 38, 28), rgb(30, 24, 20), rgb(90, 64, 40), rgb(150, 118, 72), rgb(190, 160, 110),
                                   rgb(20, 18, 18), rgb(120, 60, 30), rgb(70, 52, 36), rgb(140, 135, 130)};
    static const Colour shirts[] = {rgb(24, 24, 28), rgb(30, 32, 60), rgb(70, 72, 78), rgb(215, 215, 210), rgb(150, 30, 30),
                                    rgb(40, 80, 50), rgb(25, 25, 25), rgb(190, 110, 30), rgb(60, 90, 150), rgb(100, 40, 90),
                                    rgb(35, 35, 40), rgb(120, 125, 130)};
    static const Colour trousers[] = {rgb(45, 60, 95), rgb(55, 75, 115), rgb(30, 30, 35), rgb(35, 45, 70), rgb(120, 105, 80), rgb(70, 85, 120)};
    Look look;
    // The arguments of below() must match the lengths of the tables above. The order of the draws
    // matters too: inserting one shifts every later value, and with it the people a given seed
    // produces.
    look.skin = skins[random.below(8)];
    look.hair = hairs[random.below(9)];
    look.shirt = shirts[random.below(12)];
    look.trousers = trousers[random.below(6)];
    look.shoes = random.uniform() < 0.7 ? rgb(28, 26, 26) : rgb(200, 200, 195);
    const double style = random.uniform();
    // The thresholds are cumulative, so a style's share is the difference from the previous one:
    // 38% short, 14% long, 8% cap, 8% curly, 7% ponytail, 15% buzz, 10% bald. A value of 0.55
    // gives a cap.
    look.hairStyle = style < 0.38 ? HairStyle::Short : style < 0.52 ? HairStyle::Long : style < 0.6 ? HairStyle::Cap
                   : style < 0.68 ? HairStyle::Curly : style < 0.75 ? HairStyle::Ponytail : style < 0.9 ? HairStyle::Buzz
                   : HairStyle::Bald;
    look.longSleeves = random.uniform() < 0.3;
    look.glasses = random.uniform() < 0.3;
    look.beard = random.uniform() < 0.18;
    look.shirtPrint = random.uniform() < 0.3;
    // Design and ink are drawn even without a print, so the sequence of draws stays the same for
    // every look.
    look.printDesign = random.below(4);
    static const Colour inks[] = {rgb(225, 225, 220), rgb(230, 180, 60), rgb(200, 60, 50), rgb(90, 160, 220)};
    look.printColour = inks[random.below(4)];
    look.build = random.range(0.92, 1.22);
    return look;
}

Pose standingPose(Facing facing, double height, double build, Random& random) {
    Pose p;
    p.facing = facing;
    // Heights are scaled from a figure of 1.78 m, while widths follow the build. At 1.602 m k is
    // 0.9 and the hips are at 0.846 m. The origin is the ground under the figure.
    const double k = height / 1.78;
    const double shift = random.range(-0.03, 0.03);  // weight on one leg
    p.head = {shift * 0.5 + random.range(-0.01, 0.01), 1.665 * k};
    p.neck = {shift * 0.6, 1.475 * k};
    p.hip[0] = {-0.095 * build + shift, 0.94 * k};
    p.hip[1] = {0.095 * build + shift, 0.94 * k};
    if (profile(facing)) {
        const double f = facingSign(facing);
        // Seen from the side, the pairs of shoulders and hips coincide. Index 0 is then the far
        // limb and 1 the near one, which is the order drawFigure() relies on.
        p.shoulder[0] = p.shoulder[1] = {shift * 0.6 - f * 0.01, 1.44 * k};
        p.hip[0] = p.hip[1] = {shift, 0.94 * k};
        p.elbow[0] = {-f * 0.03, 1.14 * k};
        p.elbow[1] = {f * random.range(-0.02, 0.06), 1.14 * k};
        p.hand[0] = {f * 0.02, 0.87 * k};
        p.hand[1] = {f * random.range(0.0, 0.12), 0.88 * k};
        const double stride = random.range(0.04, 0.16);
        p.knee[0] = {-f * stride * 0.4, 0.5 * k};
        // The near leg steps forward and the far leg back: a stride of 0.1 puts the feet at 0.06
        // ahead and 0.1 behind.
        p.knee[1] = {f * stride * 0.5, 0.5 * k};
        p.foot[0] = {-f * stride, 0.0};
        p.foot[1] = {f * stride * 0.6, 0.0};
        return p;
    }
    const double sw = 0.175 * build;
    p.shoulder[0] = {-sw + shift * 0.6, 1.43 * k};
    p.shoulder[1] = {sw + shift * 0.6, 1.43 * k};
    for (int s = 0; s < 2; ++s) {
        // Index 0 is on the left of the picture, and `side` points outwards from the body, so one
        // set of offsets serves both arms and legs.
        const double side = s == 0 ? -1 : 1;
        const double swing = random.range(-0.02, 0.05);
        p.elbow[s] = {p.shoulder[s].x + side * (0.045 + swing * 0.3), 1.14 * k};
        p.hand[s] = {p.shoulder[s].x + side * (0.015 + swing), 0.86 * k + random.range(0, 0.05)};
        const double spread = random.range(0.07, 0.13);
        p.knee[s] = {p.hip[s].x + side * 0.01, 0.5 * k};
        p.foot[s] = {side * spread + shift * 0.5, 0.0};
    }
    // Some hold a drink or gesture while they talk: one forearm comes up in front.
    if (random.uniform() < 0.35) {
        const int s = random.below(2);
        const double side = s == 0 ? -1 : 1;
        // Replaces the hanging arm set in the loop. The hand comes 5 to 15 cm inwards from the
        // shoulder at chest height; in a back view the torso is drawn after the arms and covers
        // what lies behind it.
        p.elbow[s] = {p.shoulder[s].x + side * 0.06, 1.13 * k};
        p.hand[s] = {p.shoulder[s].x - side * random.range(0.05, 0.15), random.range(1.12, 1.28) * k};
    }
    return p;
}

Pose seatedAtDeskPose(Facing facing, double build, Random& random) {
    Pose p;
    p.facing = facing;
    // Front and back views are drawn without legs or pelvis. The hips still need values, because
    // the torso's lower edge hangs from them.
    p.legs = false;
    // Slump moves the head, neck and shoulders but not the hips, so the torso gets shorter or
    // longer. Heights here are fixed in metres, with no scaling by body height.
    const double lean = random.range(-0.03, 0.03), slump = random.range(-0.05, 0.03);
    p.head = {lean * 1.6, 1.29 + slump};
    p.neck = {lean * 1.3, 1.1 + slump};
    const double sw = 0.175 * build;
    p.shoulder[0] = {-sw + lean, 1.06 + slump};
    p.shoulder[1] = {sw + lean, 1.06 + slump};
    p.hip[0] = {-0.1 * build, 0.52};
    p.hip[1] = {0.1 * build, 0.52};
    if (profile(facing)) {
        const double f = facingSign(facing);
        // The side view replaces the joints set above and turns the legs back on, with the knees
        // reaching forward of the hips and the hands held out at about 0.8 m.
        p.head = {f * (0.06 + lean), 1.28 + slump};
        p.neck = {f * 0.02, 1.13 + slump};
        p.shoulder[0] = p.shoulder[1] = {0.0, 1.07 + slump};
        p.hip[0] = p.hip[1] = {-f * 0.02, 0.52};
        p.elbow[0] = {f * 0.05, 0.8};
        p.elbow[1] = {f * 0.07, 0.79};
        p.hand[0] = {f * 0.32, 0.8};
        p.hand[1] = {f * 0.36, 0.79};
        p.knee[0] = {f * 0.42, 0.55};
        p.knee[1] = {f * 0.45, 0.54};
        p.foot[0] = {f * 0.42, 0.0};
        p.foot[1] = {f * 0.5, 0.0};
        p.legs = true;
        return p;
    }
    for (int s = 0; s < 2; ++s) {
        const double side = s == 0 ? -1 : 1;
        p.elbow[s] = {p.shoulder[s].x + side * random.range(0.02, 0.05), 0.84};
        p.hand[s] = {side * random.range(0.12, 0.15), 0.78};
        p.knee[s] = {p.hip[s].x, 0.5};
        p.foot[s] = {p.hip[s].x, 0.0};
    }
    return p;
}

// ---- drawing --------------------------------------------------------------------------------------------

void drawFigure(cairo_t* cr, Point feet, double pixelsPerMetre, const Pose& pose, const Look& look,
                const FigureLight& light) {
    cairo_save(cr);
    cairo_translate(cr, feet.x, feet.y);
    // The negative y scale turns Cairo's downward axis up. With 100 pixels per metre and feet at
    // (200, 300), a head at 1.665 m lands at y = 133.5. The scale must not be zero, as it is also
    // divided by below.
    cairo_scale(cr, pixelsPerMetre, -pixelsPerMetre);
    const Painter p{cr, light, 1.0 / pixelsPerMetre};
    const bool isProfile = profile(pose.facing);

    // Heads are drawn a touch larger than life: at snapshot sizes that is what reads as natural.
    auto headScaled = [&](auto draw) {
        cairo_save(cr);
        // Scales about the head's centre, so the head grows in place: the chin moves from 0.112 to
        // about 0.121 below it.
        cairo_translate(cr, pose.head.x, pose.head.y);
        cairo_scale(cr, 1.08, 1.08);
        cairo_translate(cr, -pose.head.x, -pose.head.y);
        draw();
        cairo_restore(cr);
    };
    headScaled([&] { hairBehind(p, pose, look); });
    if (isProfile) {
        drawArm(p, pose, look, 0);
        if (pose.legs) drawLeg(p, pose, look, 0);
        if (pose.legs) drawPelvis(p, pose, look);
        if (pose.legs) drawLeg(p, pose, look, 1);
        drawTorso(p, pose, look);
        // In profile the neck goes over the torso; in the other views it goes first, so that the
        // shirt's collar overlaps it.
        drawNeck(p, pose, look);
        headScaled([&] { profileHead(p, pose, look); });
        drawArm(p, pose, look, 1);
    } else {
        if (pose.legs) {
            drawLeg(p, pose, look, 0);
            drawLeg(p, pose, look, 1);
            drawPelvis(p, pose, look);
        }
        if (pose.facing == Facing::Back) {
            drawArm(p, pose, look, 0);
            drawArm(p, pose, look, 1);
        }
        drawNeck(p, pose, look);
        drawTorso(p, pose, look);
        if (pose.facing == Facing::Front) {
            drawArm(p, pose, look, 0);
            drawArm(p, pose, look, 1);
            headScaled([&] {
                frontFace(p, pose, look);
                frontHair(p, pose, look);
            });
        } else {
            headScaled([&] { backHead(p, pose, look); });
            hairOverBack(p, pose, look);
        }
    }
    cairo_restore(cr);
}

void contactShadow(cairo_t* cr, Point centre, double radiusX, double radiusY, double darkness) {
    cairo_save(cr);
    cairo_translate(cr, centre.x, centre.y);
    // Scaling a unit circle gives the ellipse and lets one radial gradient fit it. The lower limit
    // matters because a zero scale cannot be inverted and would put the context into an error
    // state.
    cairo_scale(cr, radiusX, std::max(0.01, radiusY));
    cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, darkness);
    cairo_pattern_add_color_stop_rgba(g, 0.6, 0, 0, 0, darkness * 0.5);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
}

void drawHand(cairo_t* cr, Point at, const Look& look, const FigureLight& light) {
    // The context must already be in metres with y up, as it is when addFigure() calls an
    // accessory. The pixel size given here does not affect the result, since the ellipse shading
    // does not read it.
    const Painter p{cr, light, 0.01};
    p.ellipseShaded(at, 0.046, 0.052, look.skin, 0.7);
}

void addFigure(Scene& scene, Vec3 position, const Pose& pose, const Look& look, double lightSide, Colour rim,
               double depthBias, bool shadow, Accessory accessory, Vec3 sunShadow) {
    const Camera& camera = scene.camera();
    Point feet;
    if (!camera.project(position, &feet)) return;
    const double ppm = camera.pixelsPerMetre(position);
    FigureLight light;
    // Sampled at chest height for a white surface, so the result can serve as the light that lit()
    // multiplies into the colours of skin and clothes.
    light.colour = scene.lighting().shadeFacing({1, 1, 1}, position + Vec3{0, 1.1, 0}, camera.eye());
    light.side = lightSide;
    light.rim = rim;
    const Vec3 eye = camera.eye();
    const double distance = std::max(0.1, length(position - eye));
    // The ratio of eye height to distance tells how much a circle on the ground is squashed: an
    // eye 1.6 m up at a distance of 4 m gives 0.4.
    const double flattening = std::fabs(eye.y - position.y) / distance;
    // The cast shadow is the figure's silhouette laid on the ground: an affine map taking the
    // figure's x to the ground's sideways direction and its height to the shadow direction.
    Point side, tip;
    const Vec3 across = normalised(cross({0, 1, 0}, position - eye));  // the viewer's right
    // A zero sunShadow means no cast shadow. `side` and `tip` may be read only when this is true,
    // because the test stops at the first part that fails.
    const bool casts = length(sunShadow) > 0 && camera.project(position + across, &side) && camera.project(position + sunShadow, &tip);
    // The closure runs later, when the scene is drawn, so it captures copies of the pose, look,
    // light and projected points and must not refer to this call's locals.
    scene.add(camera.depth(position) + depthBias, [=](cairo_t* cr) {
        if (casts) {
            cairo_save(cr);
            // The figure is drawn into a group first, so overlapping limbs merge into one
            // silhouette and do not darken the shadow twice. Popping the group also undoes the
            // mapping below.
            cairo_push_group(cr);
            cairo_matrix_t map;
            // Maps the origin to the feet, one metre sideways to `side` and one metre of height to
            // `tip`. sunShadow is therefore the shadow's offset for each metre of height: a point
            // 1.7 m up lands 1.7 times as far along it.
            cairo_matrix_init(&map, side.x - feet.x, side.y - feet.y, tip.x - feet.x, tip.y - feet.y, feet.x, feet.y);
            cairo_transform(cr, &map);
            // Cancels the flip inside drawFigure(), so that the head points towards the shadow's
            // tip. The scale of 1.0 there also makes its pixel size 1, which leaves out the fine
            // detail a silhouette cannot show.
            cairo_scale(cr, 1, -1);
            drawFigure(cr, {0, 0}, 1.0, pose, look, light);
            cairo_pattern_t* silhouette = cairo_pop_group(cr);
            cairo_set_source_rgba(cr, 0.05, 0.06, 0.12, 0.42);
            // Only the group's alpha is used, so the clothes' colours do not tint the shadow.
            cairo_mask(cr, silhouette);
            cairo_pattern_destroy(silhouette);
            cairo_restore(cr);
        }
        // The floor of 0.12 keeps a thin shadow under the feet when the eye is close to ground
        // level.
        if (shadow) contactShadow(cr, feet, 0.32 * ppm, 0.32 * ppm * std::max(0.12, flattening), 0.45);
        drawFigure(cr, feet, ppm, pose, look, light);
        if (accessory) {
            cairo_save(cr);
            // drawFigure() has restored the context, so its transform is set up again here and the
            // accessory can use the same coordinates as the pose.
            cairo_translate(cr, feet.x, feet.y);
            cairo_scale(cr, ppm, -ppm);
            accessory(cr, light);
            cairo_restore(cr);
        }
    });
}

} // namespace quillox::pictures
