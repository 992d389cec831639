// scene_kit.cpp - camera, lighting and the depth-sorted scene (see scene_kit.h).
#include "tools/pictures/scene_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillox::pictures {

namespace {

// Projects world geometry through a pinhole camera, colours it with a small light model and paints
// it on a Cairo context. Backdrops are painted at once, either ray by ray or as quads. Everything
// else is queued in a Scene as a closure with a depth, and render() runs the closures from far to
// near. Both routes meet in the quad painters, which clip to the near plane before any division by
// depth. Queued closures point back at their Scene and read its camera and lighting when drawn, so
// the Scene must stay at the same address until render() has run.
constexpr double nearPlane = 0.05;
constexpr double degrees = M_PI / 180.0;

Colour multiply(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

// Highlights roll off instead of clipping, as film and sensors do.
double rollOff(double v) { return v < 0.75 ? v : 0.75 + 0.3 * (1 - std::exp(-(v - 0.75) / 0.3)); }
// The curve leaves the straight line at 0.75 with slope 1, so no edge shows there. An input of 1
// becomes about 0.92, and the limit for very strong light is 1.05, slightly above full scale.
Colour softClip(Colour c) { return {rollOff(c.r), rollOff(c.g), rollOff(c.b)}; }
Colour add(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// Clips a camera-space polygon to the near plane.
std::vector<Vec3> clipToNear(const std::vector<Vec3>& polygon) {
    // Walks the edges in order, keeping each corner in front of the plane and adding a point where
    // an edge crosses it. A quad with one corner behind comes back with five points, and one
    // wholly behind comes back empty.
    std::vector<Vec3> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vec3 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const bool aIn = a.z >= nearPlane, bIn = b.z >= nearPlane;
        if (aIn) out.push_back(a);
        // The division cannot be by zero, because the two ends lie on different sides of the
        // plane. With depths -0.95 and 1.05 the factor is 1.0 / 2.0, so the cut is halfway.
        if (aIn != bIn) out.push_back(lerp(a, b, (nearPlane - a.z) / (b.z - a.z)));
    }
    return out;
}

void polygonPath(cairo_t* cr, const std::vector<Point>& points) {
    cairo_new_path(cr);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0) cairo_move_to(cr, points[i].x, points[i].y);
        else cairo_line_to(cr, points[i].x, points[i].y);
    }
    cairo_close_path(cr);
}

// The projected outline of a world polygon after near clipping; empty when wholly behind.
std::vector<Point> projectedOutline(const Camera& camera, const std::vector<Vec3>& world) {
    // Clipping has to happen in camera space, before projection: projectCamera() divides by z, and
    // a corner behind the eye would land mirrored on the wrong side of the image.
    std::vector<Vec3> cameraSpace;
    for (const Vec3& p : world) cameraSpace.push_back(camera.toCamera(p));
    std::vector<Point> out;
    for (const Vec3& p : clipToNear(cameraSpace)) out.push_back(camera.projectCamera(p));
    return out;
}

Vec3 bilinear(Vec3 a, Vec3 b, Vec3 c, Vec3 d, double u, double v) {
    // u runs from a to b and v from a to d, so the corners must go round the quad in order.
    // Swapping c and d would fold the surface.
    return lerp(lerp(a, b, u), lerp(d, c, u), v);
}

} // namespace

double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalised(Vec3 a) {
    const double l = length(a);
    // A zero vector is returned unchanged rather than divided by zero, so a zero-area quad gets a
    // zero normal and takes only ambient light and haze.
    return l > 0 ? a * (1.0 / l) : a;
}
Vec3 lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

// ---- camera ------------------------------------------------------------------------------------------

Camera::Camera(double imageWidth, double imageHeight, double horizontalFov, Vec3 eye, double yaw, double pitch)
    : width_(imageWidth), height_(imageHeight), focal_(imageWidth / 2 / std::tan(horizontalFov * degrees / 2)),
      eye_(eye), cosYaw_(std::cos(yaw * degrees)), sinYaw_(std::sin(yaw * degrees)),
      cosPitch_(std::cos(pitch * degrees)), sinPitch_(std::sin(pitch * degrees)) {}

Vec3 Camera::toCamera(Vec3 world) const {
    // The yaw is undone first and the pitch second; rayDirection() relies on this order. At yaw 90
    // a point along world +x ends up straight ahead, with its x offset as its depth.
    const Vec3 d = world - eye_;
    const double x1 = d.x * cosYaw_ - d.z * sinYaw_;
    const double z1 = d.x * sinYaw_ + d.z * cosYaw_;
    return {x1, d.y * cosPitch_ - z1 * sinPitch_, d.y * sinPitch_ + z1 * cosPitch_};
}

Vec3 Camera::rayDirection(double px, double py) const {
    // The focal length is in pixels, so dividing the offset from the image centre by it gives the
    // slope of the ray at depth 1. The y term is negated because image rows count downwards.
    const Vec3 c{(px - width_ / 2) / focal_, -(py - height_ / 2) / focal_, 1};
    // Undo the pitch, then the yaw (the inverse of toCamera).
    const double y1 = c.y * cosPitch_ + c.z * sinPitch_;
    const double z1 = -c.y * sinPitch_ + c.z * cosPitch_;
    const double x = c.x * cosYaw_ + z1 * sinYaw_;
    const double z = -c.x * sinYaw_ + z1 * cosYaw_;
    return normalised({x, y1, z});
}

Point Camera::projectCamera(Vec3 c) const {
    // Needs c.z to be positive; callers clip or test against the near plane first. An 800 pixel
    // wide image with a 90 degree view has a focal length of 400, so a point 1 m to the right at
    // depth 2 lands 200 pixels right of the centre.
    return {width_ / 2 + focal_ * c.x / c.z, height_ / 2 - focal_ * c.y / c.z};
}

bool Camera::project(Vec3 world, Point* screen) const {
    const Vec3 c = toCamera(world);
    // On failure the output point is left untouched, so callers must check the result before using
    // it.
    if (c.z < nearPlane) return false;
    *screen = projectCamera(c);
    return true;
}

// The depth is held at the near plane or beyond, so a point at or behind the eye gives a large
// finite scale instead of a division by zero or a negative width.
double Camera::pixelsPerMetre(Vec3 world) const { return focal_ / std::max(nearPlane, toCamera(world).z); }

// ---- lighting -----------------------------------------------------------------------------------------

Colour Lighting::hazed(Colour c, Vec3 p, Vec3 eye) const {
    if (hazeDistance <= 0) return c;
    // The share of haze grows with distance but never quite reaches 1: at hazeDistance it is 1 -
    // 1/e, about 0.63.
    return mix(c, haze, 1 - std::exp(-length(p - eye) / hazeDistance));
}

Colour Lighting::shade(Colour base, Vec3 p, Vec3 n, Vec3 eye) const {
    Colour light = ambient;
    const Vec3 toEye = eye - p;
    const double distance = std::max(0.01, length(toEye));
    // This must come before the light sums, since each of them uses n. It also means callers may
    // pass a normal of either sign.
    if (dot(n, toEye) < 0) n = n * -1.0; // a flat surface is lit on the side we see
    const double facing = std::max(0.0, dot(n, toEye * (1 / distance)));
    // Falls to half at flashRange and to a fifth at twice that: with a range of 4, a surface 8 m
    // away gets 1 / (1 + 4) = 0.2. The lamps below use the same formula with their own range.
    const double flashFall = 1 / (1 + (distance / flashRange) * (distance / flashRange));
    light = add(light, scale(flash, facing * flashFall));
    light = add(light, scale(sun, std::max(0.0, dot(n, normalised(sunDirection)))));
    for (const PointLight& lamp : lights) {
        const Vec3 toLamp = lamp.position - p;
        const double d = std::max(0.01, length(toLamp));
        const double ndl = std::max(0.0, dot(n, toLamp * (1 / d)));
        light = add(light, scale(lamp.colour, ndl / (1 + (d / lamp.range) * (d / lamp.range))));
    }
    // Haze goes on after the roll-off, because it lies between the surface and the eye and is not
    // light falling on the surface.
    return hazed(softClip(multiply(base, light)), p, eye);
}

Colour Lighting::shadeFacing(Colour base, Vec3 p, Vec3 eye) const {
    Colour light = ambient;
    const Vec3 toEye = eye - p;
    const double distance = std::max(0.01, length(toEye));
    // The normal is the direction to the eye, so the flash needs no angle factor here: it would be
    // 1.
    const Vec3 n = toEye * (1 / distance);
    light = add(light, scale(flash, 1 / (1 + (distance / flashRange) * (distance / flashRange))));
    // Maps the cosine from -1..1 to 0..1: a sun behind the eye gives full light, one from the side
    // half, and one directly behind the subject none.
    light = add(light, scale(sun, 0.5 + 0.5 * dot(n, normalised(sunDirection))));
    for (const PointLight& lamp : lights) {
        const Vec3 toLamp = lamp.position - p;
        const double d = std::max(0.01, length(toLamp));
        const double wrap = 0.5 + 0.5 * dot(n, toLamp * (1 / d)); // figures are round: light wraps
        light = add(light, scale(lamp.colour, wrap / (1 + (d / lamp.range) * (d / lamp.range))));
    }
    // Figures multiply their own colours by this, so it stays a light level, rolled off.
    return hazed(softClip(multiply(base, light)), p, eye);
}

// ---- per-pixel backdrops ----------------------------------------------------------------------

bool hitsPlane(const Camera& camera, Vec3 direction, double height, Vec3* point, double* distance) {
    const Vec3 eye = camera.eye();
    // A nearly level ray would meet the plane absurdly far away or divide by zero, so it counts as
    // a miss.
    if (std::fabs(direction.y) < 1e-9) return false;
    // From an eye at height 1.7, a ray with direction.y of -0.5 meets the floor at t = 3.4. This
    // is a distance in metres only if the direction has unit length, as rayDirection() returns it.
    const double t = (height - eye.y) / direction.y;
    if (t <= 0) return false;
    *point = eye + direction * t;
    *distance = t;
    return true;
}

void shadeRays(cairo_surface_t* surface, const Camera& camera,
               const std::function<bool(Vec3 direction, double pixelAngle, Colour* colour)>& shade) {
    // Cairo must finish pending drawing before the pixels are touched directly, and must be told
    // afterwards with mark_dirty, or it may work from stale contents.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // The angle one pixel covers near the image centre, in radians. It lets the callback judge how
    // much ground a sample spans at a given distance.
    const double pixelAngle = 1.0 / camera.focal();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            Colour sum;
            int hits = 0;
            for (int s = 0; s < 4; ++s) {
                Colour c;
                // The low bit of s picks the column and the high bit the row, giving samples at
                // 0.25 and 0.75 of the pixel in both directions.
                if (!shade(camera.rayDirection(x + 0.25 + 0.5 * (s & 1), y + 0.25 + 0.5 * (s >> 1)), pixelAngle, &c)) continue;
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                ++hits;
            }
            if (hits == 0) continue;
            const std::uint32_t old = row[x];
            // Samples that missed keep the old pixel's share. With two hits of four, the new
            // colours add up to half the result and the old colour supplies the other half.
            const double keep = (4 - hits) / 4.0;
            auto channel = [&](double v, int shift) {
                const double before = ((old >> shift) & 0xFFu) / 255.0;
                const double mixed = v / 4.0 + before * keep;
                // Without the clamp, a colour above 1 would spill into the bits of the
                // neighbouring channel.
                return static_cast<std::uint32_t>(std::lround(std::clamp(mixed, 0.0, 1.0) * 255)) << shift;
            };
            row[x] = channel(sum.r, 16) | channel(sum.g, 8) | channel(sum.b, 0);
        }
    }
    cairo_surface_mark_dirty(surface);
}

// ---- painting ----------------------------------------------------------------------------------------

void paintQuad(cairo_t* cr, const Camera& camera, const Lighting& lighting, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
               Colour base, int subdivisions) {
    const std::vector<Point> outline = projectedOutline(camera, {a, b, c, d});
    if (outline.size() < 3) return;
    // The sign does not matter, since shade() turns the normal towards the eye. The quad should be
    // planar, because this one normal serves all of it.
    const Vec3 normal = normalised(cross(b - a, d - a));
    double minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
    for (const Point& p : outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Compares the bounding box in square pixels, so the limit equals a box of 30 by 30.
    if ((maxX - minX) * (maxY - minY) < 900) {
        // Small on screen: one colour serves, and a mesh gradient would only cost time.
        polygonPath(cr, outline);
        setColour(cr, lighting.shade(base, bilinear(a, b, c, d, 0.5, 0.5), normal, camera.eye()));
        cairo_fill(cr);
        return;
    }
    const int n = std::max(1, subdivisions);
    // Corner colours and positions of the grid, computed once and shared by neighbouring patches.
    std::vector<Colour> colours(static_cast<std::size_t>((n + 1) * (n + 1)));
    std::vector<Point> points(colours.size());
    std::vector<char> visible(colours.size());
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const auto k = static_cast<std::size_t>(j * (n + 1) + i);
            const Vec3 p = bilinear(a, b, c, d, static_cast<double>(i) / n, static_cast<double>(j) / n);
            colours[k] = lighting.shade(base, p, normal, camera.eye());
            // A grid point behind the near plane has no screen position; the flag keeps its cells
            // out of the mesh.
            visible[k] = camera.project(p, &points[k]);
        }
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    bool any = false;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::size_t corners[4] = {static_cast<std::size_t>(j * (n + 1) + i),
                                            static_cast<std::size_t>(j * (n + 1) + i + 1),
                                            static_cast<std::size_t>((j + 1) * (n + 1) + i + 1),
                                            static_cast<std::size_t>((j + 1) * (n + 1) + i)};
            if (!visible[corners[0]] || !visible[corners[1]] || !visible[corners[2]] || !visible[corners[3]]) continue;
            any = true;
            cairo_mesh_pattern_begin_patch(mesh);
            cairo_mesh_pattern_move_to(mesh, points[corners[0]].x, points[corners[0]].y);
            // Three lines are enough, as ending the patch closes the fourth side. The corner
            // colours below must follow the same order as these points.
            for (int k = 1; k < 4; ++k) cairo_mesh_pattern_line_to(mesh, points[corners[k]].x, points[corners[k]].y);
            for (unsigned k = 0; k < 4; ++k) {
                const Colour& col = colours[corners[k]];
                cairo_mesh_pattern_set_corner_color_rgb(mesh, k, col.r, col.g, col.b);
            }
            cairo_mesh_pattern_end_patch(mesh);
        }
    if (any) {
        cairo_save(cr);
        // Clipping to the exact outline keeps the mesh from painting outside the quad.
        polygonPath(cr, outline);
        cairo_clip(cr);
        cairo_set_source(cr, mesh);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_pattern_destroy(mesh);
}

void paintPictureQuad(cairo_t* cr, const Camera& camera, cairo_surface_t* picture, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
                      Colour tint, double alpha, cairo_operator_t op) {
    const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    cairo_save(cr);
    const std::vector<Point> outline = projectedOutline(camera, {a, b, c, d});
    if (outline.size() < 3) {
        cairo_restore(cr);
        return;
    }
    // Enough cells that each one's affine map strays less than a pixel from the true perspective.
    double extent = 0;
    for (const Point& p : outline) extent = std::max(extent, std::hypot(p.x - outline[0].x, p.y - outline[0].y));
    const double depths[4] = {camera.depth(a), camera.depth(b), camera.depth(c), camera.depth(d)};
    const double nearDepth = *std::min_element(depths, depths + 4), farDepth = *std::max_element(depths, depths + 4);
    // Measures how strongly perspective bends the picture: zero for a quad facing the camera,
    // which then needs only one cell.
    const double skew = std::fabs(farDepth - nearDepth) / std::max(0.1, nearDepth);
    // An outline 200 pixels across with depths from 2 to 3 has a skew of 0.5, so the root of 50
    // rounds up to 8 cells each way. The cap of 16 bounds the work at 256 cells.
    const int cells = std::clamp(static_cast<int>(std::ceil(std::sqrt(extent * skew / 2))), 1, 16);
    polygonPath(cr, outline);
    cairo_clip(cr);
    // The cells are collected in a group so that alpha and the operator apply once to the finished
    // picture. Applied per cell, they would show up twice wherever cells overlap.
    cairo_push_group(cr);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const double u0 = static_cast<double>(i) / cells, u1 = static_cast<double>(i + 1) / cells;
            const double v0 = static_cast<double>(j) / cells, v1 = static_cast<double>(j + 1) / cells;
            Point p00, p10, p11, p01;
            if (!camera.project(bilinear(a, b, c, d, u0, v0), &p00) || !camera.project(bilinear(a, b, c, d, u1, v0), &p10) ||
                !camera.project(bilinear(a, b, c, d, u1, v1), &p11) || !camera.project(bilinear(a, b, c, d, u0, v1), &p01))
                continue;
            // Each cell's clip grows a little past its edges so neighbouring cells overlap
            // instead of leaving hairline seams.
            const Point centre{(p00.x + p10.x + p11.x + p01.x) / 4, (p00.y + p10.y + p11.y + p01.y) / 4};
            auto grow = [&](Point p) {
                const double dx = p.x - centre.x, dy = p.y - centre.y, l = std::max(1e-6, std::hypot(dx, dy));
                return Point{p.x + dx / l * 0.7, p.y + dy / l * 0.7};
            };
            cairo_save(cr);
            polygonPath(cr, {grow(p00), grow(p10), grow(p11), grow(p01)});
            cairo_clip(cr);
            cairo_matrix_t map;
            // Screen pixels per picture pixel along each edge of the cell. Three corners fix an
            // affine map, so p11 only shapes the clip. If a 160 pixel wide picture fills one cell
            // from x = 100 to 420, xx is 2.
            const double xx = (p10.x - p00.x) / ((u1 - u0) * pw), yx = (p10.y - p00.y) / ((u1 - u0) * pw);
            const double xy = (p01.x - p00.x) / ((v1 - v0) * ph), yy = (p01.y - p00.y) / ((v1 - v0) * ph);
            // The offsets are chosen so that the picture point at (u0, v0) lands exactly on p00.
            cairo_matrix_init(&map, xx, yx, xy, yy, p00.x - xx * u0 * pw - xy * v0 * ph, p00.y - yx * u0 * pw - yy * v0 * ph);
            cairo_transform(cr, &map);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            // The grown clips of the outer cells reach past the picture's edge; padding repeats
            // the border pixels there instead of fading to transparent.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    // Tint by multiplying, then put the result down with its alpha.
    if (tint.r != 1 || tint.g != 1 || tint.b != 1) {
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        setColour(cr, tint);
        cairo_paint(cr);
    }
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, op);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// ---- the scene ----------------------------------------------------------------------------------------

void Scene::add(double depth, std::function<void(cairo_t*)> draw) {
    // The list size serves as a sequence number, which render() uses to settle equal depths.
    items_.push_back({depth, static_cast<int>(items_.size()), std::move(draw)});
}

void Scene::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Colour base, double depthBias) {
    // The whole quad sorts by the depth of its centre, so a long quad can need a bias to fall on
    // the right side of things standing beside it.
    const double depth = camera_.depth((a + b + c + d) * 0.25) + depthBias;
    add(depth, [this, a, b, c, d, base](cairo_t* cr) { paintQuad(cr, camera_, lighting_, a, b, c, d, base, 4); });
}

void Scene::hexahedron(const Vec3 corners[8], Colour base, double depthBias) {
    // Faces as corner indices, each counter-clockwise seen from outside.
    static const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};
    Vec3 centre;
    for (int i = 0; i < 8; ++i) centre = centre + corners[i] * 0.125;
    std::vector<std::vector<Vec3>> visibleFaces;
    for (const auto& face : faces) {
        const Vec3 a = corners[face[0]], b = corners[face[1]], c = corners[face[2]], d = corners[face[3]];
        Vec3 normal = cross(b - a, d - a);
        const Vec3 faceCentre = (a + b + c + d) * 0.25;
        // Turning the normal away from the centre makes the visibility test independent of the
        // winding, so mirrored corners work too.
        if (dot(normal, faceCentre - centre) < 0) normal = normal * -1.0;
        // Drops faces turned away from the eye or seen edge-on. The faces left on a convex solid
        // never cover each other, so they can share one depth and be painted in any order.
        if (dot(normal, camera_.eye() - faceCentre) <= 0) continue;
        visibleFaces.push_back({a, b, c, d});
    }
    add(camera_.depth(centre) + depthBias, [this, visibleFaces, base](cairo_t* cr) {
        for (const auto& f : visibleFaces) paintQuad(cr, camera_, lighting_, f[0], f[1], f[2], f[3], base, 2);
    });
}

void Scene::box(Vec3 low, Vec3 high, Colour base, double depthBias) {
    const Vec3 corners[8] = {
        {low.x, high.y, low.z},  {high.x, high.y, low.z},  {high.x, low.y, low.z},  {low.x, low.y, low.z},
        {low.x, high.y, high.z}, {high.x, high.y, high.z}, {high.x, low.y, high.z}, {low.x, low.y, high.z},
    };
    hexahedron(corners, base, depthBias);
}

void Scene::texturedQuad(cairo_surface_t* picture, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Colour tint, double depthBias) {
    // The queued item holds its own reference, so the caller may release the surface before
    // render().
    cairo_surface_reference(picture);
    add(camera_.depth((a + b + c + d) * 0.25) + depthBias, [this, picture, a, b, c, d, tint](cairo_t* cr) {
        paintPictureQuad(cr, camera_, picture, a, b, c, d, tint);
        cairo_surface_destroy(picture);
    });
}

void Scene::line(Vec3 a, Vec3 b, double width, Colour colour, double depthBias) {
    add(camera_.depth((a + b) * 0.5) + depthBias, [this, a, b, width, colour](cairo_t* cr) {
        Point pa, pb;
        // A line with either end behind the near plane is left out whole rather than shortened.
        if (!camera_.project(a, &pa) || !camera_.project(b, &pb)) return;
        const Vec3 middle = (a + b) * 0.5;
        // The width is taken at the midpoint and used for the full length. The floor of 0.4 pixels
        // keeps thin distant cables visible.
        cairo_set_line_width(cr, std::max(0.4, width * camera_.pixelsPerMetre(middle)));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, lighting_.shadeFacing(colour, middle, camera_.eye()));
        cairo_move_to(cr, pa.x, pa.y);
        cairo_line_to(cr, pb.x, pb.y);
        cairo_stroke(cr);
    });
}

void Scene::render() {
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.order < b.order;
    });
    for (Item& item : items_) {
        // Each item gets its own saved state, so a clip, operator or line width set by one drawing
        // does not reach the next.
        cairo_save(cr_);
        item.draw(cr_);
        cairo_restore(cr_);
    }
    // Clearing makes each item draw only once, which the texturedQuad() closures need because they
    // give up their surface reference while drawing. A draw function must not add items to this
    // scene, since that could move the list under the loop.
    items_.clear();
}

} // namespace quillox::pictures
