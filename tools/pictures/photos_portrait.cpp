// photos_portrait.cpp - the close-ups: the coder lit by his screen with three typed lines (138),
// the label of the party's own beer (180), and the slide about the earlier gatherings (201).
#include <algorithm>
#include <cmath>
#include <vector>

#include "figures.h"
#include "photo_finish.h"
#include "pictures.h"
#include "props.h"
#include "scene_kit.h"

namespace pictures {

namespace {

void pathThrough(cairo_t* cr, const std::vector<Point>& p) {
    // A closed Catmull-Rom curve: soft outlines from a handful of points.
    const std::size_t n = p.size();
    cairo_new_path(cr);
    cairo_move_to(cr, p[0].x, p[0].y);
    for (std::size_t i = 0; i < n; ++i) {
        const Point p0 = p[(i + n - 1) % n], p1 = p[i], p2 = p[(i + 1) % n], p3 = p[(i + 2) % n];
        cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
    }
    cairo_close_path(cr);
}

void softEllipse(cairo_t* cr, double x, double y, double rx, double ry, Colour c, double alpha, double blur,
                 cairo_operator_t op = CAIRO_OPERATOR_OVER) {
    softFill(cr, [=](cairo_t* m) { ellipsePath(m, x, y, rx, ry); }, c, alpha, blur, op);
}

} // namespace

// 138: a coder in the dark, his face lit blue from below by the screen, his glasses full of
// it; three short lines typed at the upper right.
void drawPortraitFrame(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const Colour screenLight{0.55, 0.68, 0.95};
    cairo_translate(cr, 330, 300);

    // Hooded top and shoulders, one edge caught by the light.
    const std::vector<Point> shoulders = {{-360, 420}, {-300, 120}, {-170, 10}, {-80, -20}, {40, -10}, {150, 10}, {300, 70}, {420, 420}};
    pathThrough(cr, shoulders);
    setColour(cr, rgb(14, 14, 20));
    cairo_fill(cr);
    softFill(cr, [](cairo_t* m) { pathThrough(m, {{120, 40}, {260, 90}, {330, 200}, {300, 220}, {200, 110}, {110, 70}}); }, screenLight, 0.35, 18,
             CAIRO_OPERATOR_ADD);
    // The hood lying round the neck.
    pathThrough(cr, {{-150, 40}, {-110, -40}, {0, -70}, {110, -40}, {150, 40}, {60, 20}, {0, 30}, {-70, 20}});
    setColour(cr, rgb(20, 20, 28));
    cairo_fill(cr);

    // Neck, its front lit.
    pathThrough(cr, {{-70, -190}, {55, -170}, {75, 20}, {0, 40}, {-80, 10}});
    setColour(cr, rgb(40, 28, 26));
    cairo_fill(cr);
    softEllipse(cr, 60, -60, 35, 100, screenLight, 0.35, 25, CAIRO_OPERATOR_ADD);

    // The face, three-quarters to the right, toward the screen.
    cairo_translate(cr, 0, -300 + 300);
    const std::vector<Point> face = {{-40, -130}, {40, -150}, {100, -110}, {118, -62}, {122, -30}, {152, 12}, {124, 30},
                                     {128, 46},  {120, 60},  {125, 72},   {112, 112}, {70, 142}, {0, 138},   {-70, 84},
                                     {-95, 0},   {-88, -80}};
    auto facePath = [&](cairo_t* c) { pathThrough(c, face); };
    cairo_save(cr);
    cairo_translate(cr, 0, -0);
    facePath(cr);
    setColour(cr, rgb(44, 30, 28));
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    // Light from below and to the right: the front planes of the face catch it, the far side
    // and the top stay dark; under the brows and the nose are lit, not shadowed.
    softEllipse(cr, 90, 40, 80, 120, screenLight, 0.55, 45, CAIRO_OPERATOR_ADD);
    softEllipse(cr, 70, 20, 40, 45, screenLight, 0.35, 20, CAIRO_OPERATOR_ADD);   // cheekbone
    softEllipse(cr, 128, 0, 14, 42, screenLight, 0.6, 8, CAIRO_OPERATOR_ADD);     // nose
    softEllipse(cr, 100, 112, 28, 20, screenLight, 0.45, 12, CAIRO_OPERATOR_ADD);  // chin
    softEllipse(cr, 118, 52, 14, 8, screenLight, 0.35, 6, CAIRO_OPERATOR_ADD);     // upper lip
    softEllipse(cr, 60, -46, 40, 10, screenLight, 0.3, 8, CAIRO_OPERATOR_ADD);     // under the brow
    // Shadows: the far side of the nose, the eye sockets, the mouth, the jaw's turn.
    softEllipse(cr, 104, -5, 10, 32, {0, 0, 0}, 0.55, 8);
    softEllipse(cr, 25, -28, 36, 20, {0, 0, 0}, 0.55, 10);
    softEllipse(cr, 108, -30, 14, 14, {0, 0, 0}, 0.5, 6);
    softEllipse(cr, -60, 30, 50, 110, {0, 0, 0}, 0.6, 30);
    softFill(cr, [](cairo_t* m) { pathThrough(m, {{84, 62}, {120, 58}, {121, 63}, {86, 67}}); }, {0.05, 0.02, 0.02}, 0.8, 2);
    softEllipse(cr, 120, 30, 10, 5, {0, 0, 0}, 0.6, 3);  // nostril
    cairo_restore(cr);

    // Eyes: dark, each with the screen's reflection.
    for (const Point eye : {Point{28, -26}, Point{106, -27}}) {
        const double narrow = eye.x > 80 ? 0.55 : 1.0;
        softEllipse(cr, eye.x, eye.y, 15 * narrow, 7, rgb(120, 120, 130), 0.35, 2);
        softEllipse(cr, eye.x + 3 * narrow, eye.y, 6 * narrow, 6, rgb(10, 8, 8), 0.9, 1.5);
        cairo_set_source_rgba(cr, 0.85, 0.92, 1.0, 0.9);
        cairo_rectangle(cr, eye.x + 4 * narrow, eye.y - 3, 2.5 * narrow, 2);
        cairo_fill(cr);
    }
    // Glasses: the frames' lit edges and a cold square of screen in each lens.
    cairo_set_line_width(cr, 4);
    for (int lens = 0; lens < 2; ++lens) {
        const double x0 = lens == 0 ? -18 : 88, x1 = lens == 0 ? 66 : 132;
        roundedRectangle(cr, x0, -52, x1 - x0, 44, 12);
        setColour(cr, rgb(18, 18, 22));
        cairo_stroke_preserve(cr);
        cairo_save(cr);
        cairo_clip(cr);
        cairo_pattern_t* reflection = cairo_pattern_create_linear(x0, -52, x1, -8);
        cairo_pattern_add_color_stop_rgba(reflection, 0, 0.6, 0.75, 1.0, 0.0);
        cairo_pattern_add_color_stop_rgba(reflection, 0.55, 0.6, 0.75, 1.0, 0.45);
        cairo_pattern_add_color_stop_rgba(reflection, 1, 0.8, 0.9, 1.0, 0.15);
        cairo_set_source(cr, reflection);
        cairo_rectangle(cr, x0 + (x1 - x0) * 0.3, -46, (x1 - x0) * 0.5, 32);
        cairo_fill(cr);
        cairo_pattern_destroy(reflection);
        cairo_restore(cr);
        cairo_new_path(cr);
    }
    cairo_set_line_width(cr, 2);
    setColour(cr, {0.35, 0.42, 0.6});
    cairo_move_to(cr, -16, -10);
    cairo_line_to(cr, 64, -10);
    cairo_move_to(cr, 90, -10);
    cairo_line_to(cr, 130, -12);
    cairo_stroke(cr);
    setColour(cr, rgb(18, 18, 22));
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 66, -34);
    cairo_curve_to(cr, 74, -40, 82, -40, 88, -34);
    cairo_move_to(cr, -18, -34);
    cairo_line_to(cr, -80, -30);
    cairo_stroke(cr);

    // Ear and hair, nearly black; a few strands catch the light at the front.
    softEllipse(cr, -72, 0, 20, 38, rgb(34, 24, 22), 1.0, 2);
    const std::vector<Point> hair = {{-155, -20}, {-150, -140}, {-70, -205}, {40, -210}, {125, -165}, {150, -95}, {118, -92},
                                     {60, -110},  {0, -102},    {-55, -70},  {-92, -40},  {-100, 30},  {-135, 40}};
    pathThrough(cr, hair);
    setColour(cr, rgb(12, 10, 9));
    cairo_fill(cr);
    Random random(138);
    cairo_set_line_width(cr, 1.4);
    for (int i = 0; i < 40; ++i) {
        const double x = random.range(40, 140), y = random.range(-150, -100);
        cairo_move_to(cr, x - 40, y - 30);
        cairo_curve_to(cr, x - 10, y - 20, x, y - 5, x + random.range(-5, 10), y + random.range(5, 20));
        cairo_set_source_rgba(cr, screenLight.r, screenLight.g, screenLight.b, random.range(0.05, 0.18));
        cairo_stroke(cr);
    }
    cairo_identity_matrix(cr);
    // The laptop's glow at the lower right, out of focus.
    softEllipse(cr, 760, 700, 260, 110, screenLight, 0.5, 60, CAIRO_OPERATOR_ADD);

    cairo_destroy(cr);
    Film film;
    film.seed = 138;
    film.grain = 0.05;
    film.vignette = 0.5;
    film.blackLevel = 0.0;
    film.bloomThreshold = 0.6;
    film.contrast = 1.1;
    developPhoto(surface, film);

    // The three lines are typed over the finished photograph, crisp and white.
    cr = cairo_create(surface);
    useFont(cr, Font::Typewriter, 34);
    cairo_set_source_rgb(cr, 1, 1, 1);
    const char* lines[] = {"no sleep.", "just code.", "see you there."};
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 500, 90 + i * 46.0);
        cairo_show_text(cr, lines[i]);
    }
    cairo_destroy(cr);
}

// ---- 180 ------------------------------------------------------------------------------------------

namespace {

// The label laid flat, before it is wrapped round the bottle.
cairo_surface_t* flatLabel() {
    const int w = 620, h = 400;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.93, 0.88, 0.74);
    cairo_paint(cr);
    // Paper grain.
    Random random(180);
    for (int i = 0; i < 5000; ++i) {
        cairo_set_source_rgba(cr, 0.5, 0.4, 0.25, random.range(0.02, 0.08));
        cairo_rectangle(cr, random.range(0, w), random.range(0, h), 1.5, 1.5);
        cairo_fill(cr);
    }
    const double cx = w / 2.0;
    // Borders: a red band top and bottom, a thin gold line inside.
    cairo_set_source_rgb(cr, 0.62, 0.08, 0.07);
    cairo_rectangle(cr, 0, 0, w, 46);
    cairo_rectangle(cr, 0, h - 46, w, 46);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.78, 0.6, 0.25);
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, 10, 56, w - 20, h - 112);
    cairo_stroke(cr);
    // The emblem: a floppy disk in a wreath of hops.
    cairo_save(cr);
    cairo_translate(cr, cx, 150);
    cairo_set_source_rgb(cr, 0.78, 0.6, 0.25);
    for (int side = -1; side <= 1; side += 2)
        for (int i = 0; i < 6; ++i) {
            const double a = M_PI / 2 + side * (0.5 + i * 0.32);
            ellipsePath(cr, std::cos(a) * 62, std::sin(a) * 52 - 4, 10, 6);
            cairo_fill(cr);
        }
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.16);
    roundedRectangle(cr, -34, -40, 68, 70, 5);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.78);
    cairo_rectangle(cr, -18, -40, 36, 22);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.93, 0.9, 0.82);
    cairo_rectangle(cr, -24, -2, 48, 28);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.62, 0.08, 0.07);
    useFont(cr, Font::SerifBold, 64);
    centredText(cr, "VELMORA", cx, 262);
    cairo_set_source_rgb(cr, 0.15, 0.12, 0.1);
    useFont(cr, Font::SerifBold, 30);
    centredText(cr, "SPECIAL LAGER", cx, 300);
    useFont(cr, Font::Typewriter, 18);
    centredText(cr, "brewed for the gathering - 2005", cx, 328);
    cairo_set_source_rgb(cr, 0.95, 0.88, 0.7);
    useFont(cr, Font::SansBold, 20);
    centredText(cr, "0,5 l      5,0 % vol", cx, h - 16);
    centredText(cr, "SINCE 2003", cx, 31);
    cairo_destroy(cr);
    return s;
}

Colour sample(cairo_surface_t* s, double u, double v) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const double x = std::clamp(u * (w - 1), 0.0, w - 1.001), y = std::clamp(v * (h - 1), 0.0, h - 1.001);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py) {
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + py * stride)[px];
        return Colour{((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
    };
    return mix(mix(at(x0, y0), at(x0 + 1, y0), fx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
}

} // namespace

// 180: the party's beer, close up: the paper label wrapped round brown glass, a bar's lights
// blurred behind.
void drawBeerLabelPhoto(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);
    // The bar behind: dark wood and out-of-focus lights.
    cairo_pattern_t* back = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(back, 0, 0.12, 0.07, 0.04);
    cairo_pattern_add_color_stop_rgb(back, 1, 0.04, 0.02, 0.01);
    cairo_set_source(cr, back);
    cairo_paint(cr);
    cairo_pattern_destroy(back);
    Random random(1800);
    for (int i = 0; i < 14; ++i) {
        const double x = random.range(0, width), y = random.range(0, height * 0.6), r = random.range(14, 30);
        const Colour c = random.uniform() < 0.6 ? Colour{1.0, 0.7, 0.3} : Colour{0.9, 0.4, 0.2};
        cairo_pattern_t* bokeh = cairo_pattern_create_radial(x, y, 0, x, y, r);
        cairo_pattern_add_color_stop_rgba(bokeh, 0, c.r, c.g, c.b, 0.35);
        cairo_pattern_add_color_stop_rgba(bokeh, 0.8, c.r, c.g, c.b, 0.25);
        cairo_pattern_add_color_stop_rgba(bokeh, 1, c.r, c.g, c.b, 0.0);
        cairo_set_source(cr, bokeh);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(bokeh);
    }
    cairo_destroy(cr);

    // The bottle fills the frame from side to side; every pixel of it is shaded as a cylinder
    // lit from the upper left, the label's picture wrapped round it.
    cairo_surface_t* label = flatLabel();
    cairo_surface_flush(label);
    cairo_surface_flush(surface);
    const double cx = width * 0.5, radius = width * 0.47;
    const double labelTop = height * 0.16, labelBottom = height * 0.9;
    const double labelSpan = 1.25;  // the label covers this many radians either side of the front
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const Vec3 light = normalised({-0.55, 0.45, 0.7});
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const double sx = (x + 0.5 - cx) / radius;
            if (std::fabs(sx) >= 1) continue;
            const double angle = std::asin(sx);
            const Vec3 normal{sx, 0, std::cos(angle)};
            const double diffuse = std::max(0.0, dot(normal, light));
            const double edge = std::sqrt(1 - sx * sx);
            const double yy = y + 0.5;
            const bool onLabel = yy > labelTop && yy < labelBottom && std::fabs(angle) < labelSpan;
            Colour c;
            if (onLabel) {
                const Colour paper = sample(label, (angle / labelSpan + 1) / 2, (yy - labelTop) / (labelBottom - labelTop));
                c = scale(paper, 0.25 + 0.85 * diffuse);
            } else {
                // Brown glass: dark, warm where light passes through, a gleam where it reflects.
                const Colour glass = rgb(70, 32, 8);
                c = scale(glass, 0.5 + 0.9 * diffuse);
                const double gleam = std::pow(std::max(0.0, 1 - std::fabs(sx + 0.55) / 0.06), 2) * 0.9;
                c = mix(c, {1, 0.95, 0.85}, gleam);
                // Condensation on the cold glass.
                const double drop = valueNoise(x / 3.0, y / 3.0, 9);
                if (drop > 0.82) c = mix(c, {0.9, 0.75, 0.55}, (drop - 0.82) * 2.5);
            }
            // The gleam of the glossy label and the shadowed edges of the cylinder.
            const double spec = std::pow(std::max(0.0, dot(normal, normalised(light + Vec3{0, 0, 1}))), 60) * (onLabel ? 0.35 : 0.6);
            c = {c.r + spec, c.g + spec, c.b + spec};
            c = scale(c, 0.35 + 0.65 * std::pow(edge, 0.5));
            auto to8 = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            row[x] = (to8(c.r) << 16) | (to8(c.g) << 8) | to8(c.b);
        }
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_destroy(label);

    Film film;
    film.seed = 180;
    film.grain = 0.03;
    film.vignette = 0.4;
    film.balance = {1.04, 1.0, 0.94};
    developPhoto(surface, film);
}

// ---- 201 ------------------------------------------------------------------------------------------

// 201: a print of a photograph from an earlier gathering beside a few typed lines about them.
void drawEarlierEventsSlide(cairo_surface_t* surface) {
    cairo_surface_t* snapshot = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 300);
    drawHallSnapshot(snapshot, 2003);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The print, slightly turned, with its white border and a shadow under it.
    cairo_save(cr);
    cairo_translate(cr, 240, 300);
    cairo_rotate(cr, -0.05);
    softFill(cr, [](cairo_t* m) { cairo_rectangle(m, -210, -160, 430, 330); }, {0.3, 0.3, 0.3}, 0.6, 10);
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.9);
    cairo_rectangle(cr, -215, -165, 430, 330);
    cairo_fill(cr);
    cairo_set_source_surface(cr, snapshot, -200, -150);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(snapshot);

    const char* lines[] = {"before this:", "", "velmora 2003", "90 visitors, 1 hall", "", "velmora 2004", "240 visitors",
                           "", "and now...", "velmora 2005"};
    Random random(201);
    double y = 150;
    for (const char* line : lines) {
        const bool title = line[0] == 'v' && line[1] == 'e';
        useFont(cr, title ? Font::TypewriterBold : Font::Typewriter, title ? 30 : 24);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.88 + 0.12 * random.uniform());
        cairo_move_to(cr, 490, y);
        cairo_show_text(cr, line);
        y += line[0] ? 34 : 22;
    }
    cairo_destroy(cr);
}

} // namespace pictures
