// hall.cpp - the hall backdrop (see hall.h).
#include "tools/pictures/hall.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillox::pictures {

namespace {

// The lamp grid: rows along the hall, three across.
template <typename Visit>
void forEachLamp(const Hall& hall, Visit visit) {
    // With the default hall the width is 20, so the lamps hang at x = -5, 0 and 5, y = 7.7, in
    // seven rows from z = -3 to z = 27. addHallLamps() and paintHall() both walk this grid, which
    // keeps the light sources and the painted panels at the same places.
    const double width = hall.right - hall.left;
    for (double z = hall.front + 3; z < hall.back - 1; z += 5.0)
        for (int i = 1; i <= 3; ++i) visit(Vec3{hall.left + width * i / 4.0, hall.height - 0.3, z});
}

// Fills a quad with its own light, untouched by the lamps; only the haze between the eye and the
// midpoint of a and c changes it. The corners must run round the outline, so that a and c are
// opposite. If one corner cannot be projected, the whole quad is left out.
void paintEmissive(cairo_t* cr, const Camera& camera, const Lighting& lighting, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Colour light) {
    Point pa, pb, pc, pd;
    if (!camera.project(a, &pa) || !camera.project(b, &pb) || !camera.project(c, &pc) || !camera.project(d, &pd)) return;
    cairo_move_to(cr, pa.x, pa.y);
    cairo_line_to(cr, pb.x, pb.y);
    cairo_line_to(cr, pc.x, pc.y);
    cairo_line_to(cr, pd.x, pd.y);
    cairo_close_path(cr);
    setColour(cr, lighting.hazed(light, (a + c) * 0.5, camera.eye()));
    cairo_fill(cr);
}

// The floor's boards and court lines as a multiplier over the painted light: near white with
// darker seams, one pixel per 4 cm.
cairo_surface_t* floorPicture(const Hall& hall) {
    // The default hall of 20 by 38 m gives 500 by 950 pixels.
    const double metresPerPixel = 0.04;
    const int w = static_cast<int>((hall.right - hall.left) / metresPerPixel);
    const int h = static_cast<int>((hall.back - hall.front) / metresPerPixel);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The fixed seed gives the same boards on every run.
    Random random(4242);
    const int boardPixels = 3;  // 12 cm boards running down the hall
    // The extra entry covers a last, partial board: with w = 500, x = 499 falls on board 166,
    // which needs 167 tones.
    std::vector<double> boardTone(static_cast<std::size_t>(w / boardPixels + 1));
    for (double& tone : boardTone) tone = random.range(0.86, 1.0);
    for (int y = 0; y < h; ++y) {
        // The stride counts bytes, so it is applied before the cast to 32-bit pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            const int board = x / boardPixels;
            // Each board ends every 60 rows (2.4 m), shifted by its number: board 0 at rows 0 and
            // 60, board 1 at row 23, board 2 at row 46.
            double v = boardTone[static_cast<std::size_t>(board)];
            if (x % boardPixels == 0) v *= 0.8;
            // Board ends, staggered.
            if ((y + board * 37) % 60 == 0) v *= 0.8;
            // The same value goes into red, green and blue: a tone of 0.9 on a seam becomes 0.72,
            // stored as 184.
            const auto c = static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            row[x] = (c << 16) | (c << 8) | c;
        }
    }
    // This has to come before the lines are drawn, so that cairo sees the pixels written above.
    cairo_surface_mark_dirty(s);
    if (hall.courtLines) {
        cairo_t* cr = cairo_create(s);
        // z is flipped: the end wall is row 0 and the front edge the bottom row. paintHall()
        // passes its corners in that order.
        auto toPixel = [&](double x, double z) { return Point{(x - hall.left) / metresPerPixel, (hall.back - z) / metresPerPixel}; };
        cairo_set_line_width(cr, 0.07 / metresPerPixel);
        cairo_set_source_rgb(cr, 1.0, 0.95, 0.45);
        // a is the near left corner and c the far right one. As rows grow towards the front, a.y -
        // c.y is positive: 925 - 25 = 900 pixels in the default hall.
        const Point a = toPixel(hall.left + 1, hall.front + 1), c = toPixel(hall.right - 1, hall.back - 1);
        cairo_rectangle(cr, a.x, c.y, c.x - a.x, a.y - c.y);
        const Point m = toPixel((hall.left + hall.right) / 2, (hall.front + hall.back) / 2);
        cairo_move_to(cr, a.x, m.y);
        cairo_line_to(cr, c.x, m.y);
        cairo_stroke(cr);
        // The stroke above has emptied the path, so no stray line joins the circle to the halfway
        // line.
        cairo_arc(cr, m.x, m.y, 1.8 / metresPerPixel, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.5, 0.75, 1.0);
        const Point b0 = toPixel(hall.left + 3, hall.front + 2), b1 = toPixel(hall.right - 3, hall.back - 2);
        cairo_rectangle(cr, b0.x, b1.y, b1.x - b0.x, b0.y - b1.y);
        cairo_stroke(cr);
        cairo_destroy(cr);
    }
    // The caller owns the surface and must destroy it.
    return s;
}

// Draws the cloth and its text 512 pixels wide, with the height following the banner's
// proportions: 8 by 1 m gives 64 rows. x0 and x1 must differ. The caller destroys the surface.
cairo_surface_t* bannerPicture(const Banner& banner) {
    const int w = 512, h = static_cast<int>(512 * (banner.y1 - banner.y0) / (banner.x1 - banner.x0));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, std::max(16, h));
    cairo_t* cr = cairo_create(s);
    setColour(cr, banner.cloth);
    cairo_paint(cr);
    // The font must be set before the text is measured below.
    useFont(cr, Font::SansCondensedBold, h * 0.62);
    setColour(cr, banner.ink);
    const double tw = textWidth(cr, banner.text.c_str());
    cairo_save(cr);
    // Text wider than 90% of the cloth is narrowed to fit: 600 pixels gives 460.8 / 600 = 0.768.
    // Shorter text keeps its width, and the inner max avoids dividing by zero for an empty text.
    const double squeeze = std::min(1.0, (w * 0.9) / std::max(1.0, tw));
    // With the origin at the middle of the cloth, the sideways scaling keeps the text centred and
    // leaves its height alone.
    cairo_translate(cr, w / 2.0, h * 0.75);
    cairo_scale(cr, squeeze, 1);
    cairo_move_to(cr, -tw / 2, 0);
    cairo_show_text(cr, banner.text.c_str());
    cairo_restore(cr);
    cairo_destroy(cr);
    return s;
}

} // namespace

// Lamps are appended, so a second call would double them. Call it before paintHall(), which only
// reads the lighting.
void addHallLamps(Lighting& lighting, const Hall& hall, Colour colour) {
    if (!hall.lampsOn) return;
    forEachLamp(hall, [&](Vec3 p) { lighting.lights.push_back({p, colour, 5.5}); });
}

// There is no depth test: what is painted later covers what came before, so the order of the steps
// decides what is seen.
void paintHall(cairo_t* cr, const Camera& camera, const Lighting& lighting, const Hall& hall) {
    const double l = hall.left, r = hall.right, f = hall.front, b = hall.back, h = hall.height;
    paintQuad(cr, camera, lighting, {l, h, f}, {r, h, f}, {r, h, b}, {l, h, b}, hall.ceiling, 10);
    paintQuad(cr, camera, lighting, {l, h, b}, {r, h, b}, {r, 0, b}, {l, 0, b}, hall.wall, 10);
    paintQuad(cr, camera, lighting, {l, h, f}, {l, h, b}, {l, 0, b}, {l, 0, f}, hall.wall, 16);
    paintQuad(cr, camera, lighting, {r, h, f}, {r, h, b}, {r, 0, b}, {r, 0, f}, hall.wall, 16);
    paintQuad(cr, camera, lighting, {l, 0, f}, {r, 0, f}, {r, 0, b}, {l, 0, b}, hall.floor, 24);

    // A darker skirting band along the walls, where chairs and feet scuff them.
    const Colour skirting = scale(hall.wall, 0.55);
    paintQuad(cr, camera, lighting, {l, 1.2, b - 0.01}, {r, 1.2, b - 0.01}, {r, 0, b - 0.01}, {l, 0, b - 0.01}, skirting, 6);
    paintQuad(cr, camera, lighting, {l + 0.01, 1.2, f}, {l + 0.01, 1.2, b}, {l + 0.01, 0, b}, {l + 0.01, 0, f}, skirting, 12);
    paintQuad(cr, camera, lighting, {r - 0.01, 1.2, f}, {r - 0.01, 1.2, b}, {r - 0.01, 0, b}, {r - 0.01, 0, f}, skirting, 12);

    // High windows along both side walls.
    const Colour pane = hall.daylight ? Colour{1.3, 1.35, 1.45} : Colour{0.05, 0.07, 0.16};
    // Each window is 2.6 m long and they start 4 m apart, leaving 1.4 m of wall between them.
    for (double z = f + 2; z < b - 2; z += 4.0) {
        for (double x : {l + 0.02, r - 0.02}) {
            paintEmissive(cr, camera, lighting, {x, h - 0.8, z}, {x, h - 0.8, z + 2.6}, {x, h - 2.2, z + 2.6}, {x, h - 2.2, z}, pane);
        }
    }
    // The boards multiply the floor already painted, so its lighting shows through. They must
    // follow the floor quad and come before whatever stands in front of it.
    cairo_surface_t* boards = floorPicture(hall);
    paintPictureQuad(cr, camera, boards, {l, 0, b}, {r, 0, b}, {r, 0, f}, {l, 0, f}, {1, 1, 1}, 1.0, CAIRO_OPERATOR_MULTIPLY);
    cairo_surface_destroy(boards);
    // The board is built up from back to front, each piece slightly nearer the viewer. The white
    // patch is 3 cm smaller on each side than the red one, which leaves a red outline.
    if (hall.hoop) {
        const double cx = (l + r) / 2;
        paintQuad(cr, camera, lighting, {cx - 0.9, 4.1, b - 1.2}, {cx + 0.9, 4.1, b - 1.2}, {cx + 0.9, 3.05, b - 1.2}, {cx - 0.9, 3.05, b - 1.2},
                  rgb(235, 235, 235), 2);
        paintQuad(cr, camera, lighting, {cx - 0.3, 3.55, b - 1.21}, {cx + 0.3, 3.55, b - 1.21}, {cx + 0.3, 3.1, b - 1.21},
                  {cx - 0.3, 3.1, b - 1.21}, rgb(200, 60, 40), 1);
        paintQuad(cr, camera, lighting, {cx - 0.27, 3.52, b - 1.215}, {cx + 0.27, 3.52, b - 1.215}, {cx + 0.27, 3.13, b - 1.215},
                  {cx - 0.27, 3.13, b - 1.215}, rgb(235, 235, 235), 1);
    }
    for (const Banner& banner : hall.banners) {
        cairo_surface_t* picture = bannerPicture(banner);
        // The light is worked out once, at the banner's centre, and tints the whole picture
        // evenly.
        const Colour light = lighting.shade({1, 1, 1}, {(banner.x0 + banner.x1) / 2, (banner.y0 + banner.y1) / 2, b - 0.05}, {0, 0, -1}, camera.eye());
        paintPictureQuad(cr, camera, picture, {banner.x0, banner.y1, b - 0.05}, {banner.x1, banner.y1, b - 0.05},
                         {banner.x1, banner.y0, b - 0.05}, {banner.x0, banner.y0, b - 0.05}, light);
        cairo_surface_destroy(picture);
    }
    // The frame reaches 15 cm beyond the picture and is painted first, so only its border stays
    // visible. The picture is hazed but not shaded by the lamps, and covers banners it overlaps.
    if (hall.projection) {
        const double z = b - 0.06;
        const Colour frame = {0.06, 0.06, 0.07};
        paintEmissive(cr, camera, lighting, {hall.screenLeft - 0.15, hall.screenTop + 0.15, z + 0.01}, {hall.screenRight + 0.15, hall.screenTop + 0.15, z + 0.01},
                      {hall.screenRight + 0.15, hall.screenBottom - 0.15, z + 0.01}, {hall.screenLeft - 0.15, hall.screenBottom - 0.15, z + 0.01}, frame);
        paintPictureQuad(cr, camera, hall.projection, {hall.screenLeft, hall.screenTop, z}, {hall.screenRight, hall.screenTop, z},
                         {hall.screenRight, hall.screenBottom, z}, {hall.screenLeft, hall.screenBottom, z},
                         lighting.hazed({1, 1, 1}, {0, (hall.screenTop + hall.screenBottom) / 2, z}, camera.eye()));
    }
    // The lamps themselves, last, so nothing on the ceiling covers them.
    if (hall.lampsOn)
        forEachLamp(hall, [&](Vec3 p) {
            // The panel lies 0.25 m above the light's position, which is 5 cm below the ceiling.
            paintEmissive(cr, camera, lighting, p + Vec3{-0.6, 0.25, -0.15}, p + Vec3{0.6, 0.25, -0.15}, p + Vec3{0.6, 0.25, 0.15},
                          p + Vec3{-0.6, 0.25, 0.15}, {1.6, 1.5, 1.3});
        });
}

void paintProjectorBeam(cairo_t* cr, const Camera& camera, const Hall& hall) {
    if (!hall.projection || hall.projectorBeam <= 0) return;
    // The projector hangs from the ceiling at the back of the hall; its light widens towards the
    // screen, brightest near the lens.
    const Vec3 lens{(hall.screenLeft + hall.screenRight) / 2, hall.height - 1.0, hall.front + 1.0};
    const double z = hall.back - 0.1;
    // The corners run round the screen, so corner i and corner (i + 1) % 4 bound one side of the
    // beam; the last side joins corner 3 to corner 0.
    const Vec3 corners[4] = {{hall.screenLeft, hall.screenTop, z}, {hall.screenRight, hall.screenTop, z},
                             {hall.screenRight, hall.screenBottom, z}, {hall.screenLeft, hall.screenBottom, z}};
    cairo_save(cr);
    // Adding can only brighten what is already painted. The restore at the end brings back the
    // caller's operator.
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    for (int i = 0; i < 4; ++i) {
        // Each side of the pyramid as a strip of thin slices fading away from the lens.
        const int slices = 24;
        for (int k = 0; k < slices; ++k) {
            // The slices start 8% of the way from the lens and meet end to end: the first spans
            // 0.08 to about 0.118, the last ends at 1, on the screen.
            const double t0 = 0.08 + 0.92 * k / slices, t1 = 0.08 + 0.92 * (k + 1) / slices;
            const Vec3 a0 = lerp(lens, corners[i], t0), b0 = lerp(lens, corners[(i + 1) % 4], t0);
            const Vec3 a1 = lerp(lens, corners[i], t1), b1 = lerp(lens, corners[(i + 1) % 4], t1);
            Point pa0, pb0, pa1, pb1;
            // Only this slice is skipped, so the rest of the beam is still drawn.
            if (!camera.project(a0, &pa0) || !camera.project(b0, &pb0) || !camera.project(a1, &pa1) || !camera.project(b1, &pb1)) continue;
            cairo_move_to(cr, pa0.x, pa0.y);
            cairo_line_to(cr, pb0.x, pb0.y);
            cairo_line_to(cr, pb1.x, pb1.y);
            cairo_line_to(cr, pa1.x, pa1.y);
            cairo_close_path(cr);
            // With projectorBeam = 1 the strength falls from about 0.075 in the first slice to
            // about 0.0016 in the last. The clamp holds large beam values within the range of an
            // alpha.
            const double strength = hall.projectorBeam * 0.25 * (1 - (t0 + t1) / 2) / slices * 8;
            cairo_set_source_rgba(cr, 0.6, 0.65, 0.9, std::clamp(strength, 0.0, 1.0));
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

} // namespace quillox::pictures
