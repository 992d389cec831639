// photos_portrait.cpp - the close-ups: the coder lit by his screen with three typed lines (138),
// the label of the party's own beer (180), and the slide about the earlier gatherings (201).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/pictures/figures.h"
#include "tools/pictures/photo_finish.h"
#include "tools/pictures/pictures.h"
#include "tools/pictures/props.h"
#include "tools/pictures/scene_kit.h"

namespace quillox::pictures {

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

// ---- 138 ------------------------------------------------------------------------------------------

namespace {

// A mask of a shape, as coverage in [0, 1] per pixel.
struct Mask {
    int width = 0, height = 0;
    std::vector<float> coverage;
    float at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return coverage[static_cast<std::size_t>(y * width + x)];
    }
};

Mask shapeMask(int width, int height, double ox, double oy, const std::vector<std::vector<Point>>& outlines) {
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* m = cairo_create(a8);
    cairo_translate(m, ox, oy);
    for (const auto& outline : outlines) {
        pathThrough(m, outline);
        cairo_fill(m);
    }
    cairo_destroy(m);
    cairo_surface_flush(a8);
    Mask mask;
    mask.width = width;
    mask.height = height;
    mask.coverage.resize(static_cast<std::size_t>(width * height));
    const unsigned char* data = cairo_image_surface_get_data(a8);
    const int stride = cairo_image_surface_get_stride(a8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) mask.coverage[static_cast<std::size_t>(y * width + x)] = data[y * stride + x] / 255.0f;
    cairo_surface_destroy(a8);
    return mask;
}

// Light grazing a shape from one side: bright on the edges that face the light, fading inwards
// over `depth` pixels. The result is an A8 surface to mask a light colour with.
cairo_surface_t* rimLight(const Mask& shape, double directionX, double directionY, double depth, double blur,
                          const std::function<double(int x, int y)>& strength) {
    cairo_surface_t* rim = cairo_image_surface_create(CAIRO_FORMAT_A8, shape.width, shape.height);
    cairo_surface_flush(rim);
    unsigned char* data = cairo_image_surface_get_data(rim);
    const int stride = cairo_image_surface_get_stride(rim);
    const int steps = std::max(1, static_cast<int>(depth / 1.5));
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) {
            const float inside = shape.at(x, y);
            if (inside <= 0) continue;
            // How far towards the light until the shape ends: the nearer, the brighter.
            double lit = 0;
            for (int s = 1; s <= steps; ++s) {
                const double d = depth * s / steps;
                const float ahead = shape.at(static_cast<int>(std::lround(x + directionX * d)), static_cast<int>(std::lround(y + directionY * d)));
                if (ahead < 0.5f) {
                    lit = 1.0 - static_cast<double>(s - 1) / steps;
                    break;
                }
            }
            const double v = inside * lit * lit * strength(x, y);
            data[y * stride + x] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
    cairo_surface_mark_dirty(rim);
    blurMask(rim, blur);
    return rim;
}

void addLight(cairo_t* cr, cairo_surface_t* mask, Colour colour, double alpha) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_restore(cr);
}

} // namespace

// 138: a coder in profile in the dark hall, only the edge of his face, his glasses and his hair
// caught by the light of the screen in front of him; three short lines typed at the upper right.
void drawPortraitFrame(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const Colour screenLight{0.62, 0.76, 1.0}, warm{1.0, 0.62, 0.35};
    const double ox = 330, oy = 310;  // the head's centre
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The screen is just out of the picture at the right; the air in front of it glows faintly.
    cairo_pattern_t* air = cairo_pattern_create_radial(width + 40, height * 0.62, 20, width + 40, height * 0.62, width * 0.75);
    cairo_pattern_add_color_stop_rgba(air, 0, screenLight.r, screenLight.g, screenLight.b, 0.22);
    cairo_pattern_add_color_stop_rgba(air, 1, screenLight.r, screenLight.g, screenLight.b, 0.0);
    cairo_set_source(cr, air);
    cairo_paint(cr);
    cairo_pattern_destroy(air);

    const std::vector<Point> face = {{40, -150}, {88, -118}, {103, -72}, {101, -48}, {98, -38},  {116, -8},  {138, 20},
                                     {140, 28},  {128, 36},  {112, 40},  {118, 56},  {110, 64},  {116, 76},  {104, 94},
                                     {110, 116}, {98, 140},  {66, 152},  {44, 160},  {54, 240},  {-62, 250}, {-72, 120},
                                     {-44, 40},  {-30, -60}};
    // Hair: a rounded mass, its edge broken into tufts.
    std::vector<Point> hair;
    {
        const std::vector<Point> base = {{52, -146}, {78, -168}, {30, -208}, {-60, -210}, {-132, -156}, {-160, -60}, {-152, 30},
                                         {-112, 104}, {-70, 116}, {-48, 50},  {-36, -30},   {-20, -96},   {14, -128}};
        Random tufts(1380);
        for (std::size_t i = 0; i < base.size(); ++i) {
            const Point a = base[i], b = base[(i + 1) % base.size()];
            const bool outer = i < 8;  // the inner edge (face side) stays smooth
            for (int k = 0; k < (outer ? 5 : 1); ++k) {
                const double t = k / 5.0;
                const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
                const double out = outer && k > 0 ? tufts.range(-3, 10) : 0;
                hair.push_back({a.x + dx * t + dy / len * out, a.y + dy * t - dx / len * out});
            }
        }
    }
    const std::vector<Point> body = {{-420, 420}, {-340, 210}, {-200, 160}, {-90, 178}, {-40, 210}, {60, 222},
                                     {150, 200},  {290, 270},  {380, 420}};
    // The head first, near black, so it stands out against the faint glow; the light of the
    // screen on every edge that faces it, strongest low and to the right; then the shoulders,
    // which cover the neck, and their own edge of light.
    cairo_translate(cr, ox, oy);
    pathThrough(cr, face);
    setColour(cr, rgb(26, 18, 17));
    cairo_fill(cr);
    pathThrough(cr, hair);
    setColour(cr, rgb(9, 8, 9));
    cairo_fill(cr);
    // A little fill light on the cheek from the screen's spill.
    softEllipse(cr, 55, 10, 55, 70, rgb(120, 95, 95), 0.18, 30, CAIRO_OPERATOR_ADD);
    // The ear, barely seen: its rim and the hollow inside it.
    softEllipse(cr, -12, 0, 19, 36, rgb(46, 33, 31), 0.9, 3);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, 0.02, 0.015, 0.015, 0.7);
    cairo_arc(cr, -12, -2, 11, -M_PI * 0.55, M_PI * 0.6);
    cairo_stroke(cr);
    softEllipse(cr, -8, 8, 5, 8, rgb(8, 6, 6), 0.6, 2);
    cairo_identity_matrix(cr);

    const Mask skin = shapeMask(width, height, ox, oy, {face});
    const Mask hairMask = shapeMask(width, height, ox, oy, {hair});
    const Mask bodyMask = shapeMask(width, height, ox, oy, {body});
    auto fromScreen = [&](int x, int y) {
        const double d = std::hypot(x - (width + 60.0), y - height * 0.65);
        return 1.6 / (1 + (d / 420) * (d / 420));
    };
    cairo_surface_t* faceRim = rimLight(skin, 1, 0.15, 16, 1.6, fromScreen);
    addLight(cr, faceRim, mix(screenLight, rgb(235, 200, 190), 0.35), 1.0);
    cairo_surface_destroy(faceRim);
    cairo_surface_t* faceGlow = rimLight(skin, 1, 0.1, 60, 8, fromScreen);
    addLight(cr, faceGlow, screenLight, 0.22);
    cairo_surface_destroy(faceGlow);
    cairo_surface_t* hairRim = rimLight(hairMask, 0.8, -0.6, 30, 0.8, [&](int x, int y) {
        // Broken into strands: the light catches some hairs and not others.
        return fromScreen(x, y) * (0.15 + 1.1 * valueNoise(x / 2.2 + y / 9.0, y / 16.0, 7));
    });
    addLight(cr, hairRim, screenLight, 0.75);
    cairo_surface_destroy(hairRim);
    // A warm lamp far behind him just touches the back of the head.
    cairo_surface_t* backRim = rimLight(hairMask, -1, -0.3, 8, 1.5, [](int x, int y) { return 0.3 * valueNoise(x / 2.0, y / 12.0, 8); });
    addLight(cr, backRim, warm, 0.9);
    cairo_surface_destroy(backRim);

    cairo_translate(cr, ox, oy);
    pathThrough(cr, body);
    setColour(cr, rgb(9, 9, 12));
    cairo_fill(cr);
    cairo_identity_matrix(cr);
    cairo_surface_t* bodyRim = rimLight(bodyMask, 0.7, -0.7, 24, 3, fromScreen);
    addLight(cr, bodyRim, screenLight, 0.4);
    cairo_surface_destroy(bodyRim);

    cairo_translate(cr, ox, oy);
    // The eye, the lid's edge, and the glasses side-on: the temple arm, the lens's lit rim and a
    // streak of screen in the glass.
    softFill(cr, [](cairo_t* m) { pathThrough(m, {{70, -38}, {86, -42}, {94, -36}, {86, -31}}); }, {0.02, 0.015, 0.015}, 1.0, 1.2);
    cairo_set_source_rgba(cr, 0.85, 0.92, 1.0, 0.85);
    cairo_rectangle(cr, 89, -38.5, 2.2, 2);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3);
    setColour(cr, rgb(12, 12, 15));
    cairo_move_to(cr, -8, -30);
    cairo_line_to(cr, 92, -44);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.2);
    cairo_set_source_rgba(cr, screenLight.r, screenLight.g, screenLight.b, 0.9);
    cairo_move_to(cr, 104, -58);
    cairo_curve_to(cr, 108, -46, 108, -28, 103, -18);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgba(cr, screenLight.r, screenLight.g, screenLight.b, 0.35);
    cairo_move_to(cr, -8, -31.5);
    cairo_line_to(cr, 90, -45.5);
    cairo_stroke(cr);
    softFill(cr, [](cairo_t* m) { pathThrough(m, {{96, -54}, {104, -56}, {104, -22}, {97, -24}}); }, screenLight, 0.35, 2,
             CAIRO_OPERATOR_ADD);
    cairo_destroy(cr);

    Film film;
    film.seed = 138;
    film.grain = 0.055;
    film.vignette = 0.35;
    film.blackLevel = 0.0;
    film.bloomThreshold = 0.5;
    film.bloomStrength = 0.4;
    film.contrast = 1.05;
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
            const double gleam = std::pow(std::max(0.0, dot(normal, normalised(light + Vec3{0, 0, 1}))), 60) * (onLabel ? 0.35 : 0.6);
            c = {c.r + gleam, c.g + gleam, c.b + gleam};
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

} // namespace quillox::pictures
