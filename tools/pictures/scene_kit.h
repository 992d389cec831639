// scene_kit.h - a small perspective "photo studio" on Cairo: a camera, a lighting model and a
// depth-sorted list of things to draw.
//
// World units are metres: x to the right, y up, z away from the camera's start direction. A
// scene adds items (boxes, shaded quads, textured quads, free drawings such as people) with
// the depth they sit at; render() paints them back to front. Surfaces get their colour from
// Lighting::shade(), which combines ambient light, the camera's flash with its falloff, point
// lights (lamps, screens, windows) and haze, so near things are bright and far things sink
// into the hall as they do in a snapshot.
#pragma once

#include <cairo.h>

#include <functional>
#include <vector>

#include "tools/pictures/draw_kit.h"

namespace quillox::pictures {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
double length(Vec3 a);
Vec3 normalised(Vec3 a);
Vec3 lerp(Vec3 a, Vec3 b, double t);

struct Point {
    double x = 0, y = 0;
};

class Camera {
public:
    // horizontalFov in degrees; yaw turns right, pitch looks up (degrees).
    Camera(double imageWidth, double imageHeight, double horizontalFov, Vec3 eye, double yaw, double pitch);
    Vec3 toCamera(Vec3 world) const;               // camera space: z is the depth
    Vec3 rayDirection(double px, double py) const; // world direction through a pixel (unit)
    bool project(Vec3 world, Point* screen) const; // false when behind the near plane
    Point projectCamera(Vec3 camera) const;
    double depth(Vec3 world) const { return toCamera(world).z; }
    double pixelsPerMetre(Vec3 world) const;       // at that point's depth
    Vec3 eye() const { return eye_; }
    double focal() const { return focal_; }
    double width() const { return width_; }
    double height() const { return height_; }

private:
    double width_, height_, focal_;
    Vec3 eye_;
    double cosYaw_, sinYaw_, cosPitch_, sinPitch_;
};

struct PointLight {
    Vec3 position;
    Colour colour;   // intensity at 1 m, may exceed 1
    double range;    // distance at which it has fallen to half
};

struct Lighting {
    Colour ambient{0.3, 0.3, 0.3};
    Colour flash{0, 0, 0};       // light from the camera itself
    double flashRange = 4;       // distance at which the flash has fallen to half
    Vec3 sunDirection{0, 1, 0};  // towards the sun / main light
    Colour sun{0, 0, 0};
    std::vector<PointLight> lights;
    Colour haze{0, 0, 0};
    double hazeDistance = 0;     // 0: no haze

    // The colour of a surface of colour `base` at p with normal n, seen from eye.
    Colour shade(Colour base, Vec3 p, Vec3 n, Vec3 eye) const;
    // The light falling on p from every direction the camera sees (for figures and props that
    // are drawn flat): as shade() with the normal facing the eye.
    Colour shadeFacing(Colour base, Vec3 p, Vec3 eye) const;
    Colour hazed(Colour c, Vec3 p, Vec3 eye) const;
};

// The image's items in depth order.
class Scene {
public:
    Scene(cairo_t* cr, const Camera& camera, const Lighting& lighting) : cr_(cr), camera_(camera), lighting_(lighting) {}
    const Camera& camera() const { return camera_; }
    const Lighting& lighting() const { return lighting_; }
    cairo_t* context() const { return cr_; }

    // A drawing at the given depth (camera-space z): deeper items are drawn first, and items at
    // equal depth in the order they were added. The shape helpers below take a depthBias that
    // moves an item nearer (negative) or further (positive) in that order.
    void add(double depth, std::function<void(cairo_t*)> draw);

    // A planar quad (corners in order), shaded per corner and smoothly between them.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Colour base, double depthBias = 0);
    // An axis-aligned box, each visible face shaded.
    void box(Vec3 low, Vec3 high, Colour base, double depthBias = 0);
    // Any hexahedron: corners 0-3 front face, 4-7 back face, both counter-clockwise seen from the front.
    void hexahedron(const Vec3 corners[8], Colour base, double depthBias = 0);
    // A picture mapped onto a planar quad (a: top-left, b: top-right, c: bottom-right,
    // d: bottom-left of the picture), multiplied by `tint` (1,1,1 = as it is).
    void texturedQuad(cairo_surface_t* picture, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Colour tint, double depthBias = 0);
    // A 3D line of the given world width.
    void line(Vec3 a, Vec3 b, double width, Colour colour, double depthBias = 0);

    void render();

private:
    struct Item {
        double depth;
        int order;
        std::function<void(cairo_t*)> draw;
    };
    cairo_t* cr_;
    Camera camera_;
    Lighting lighting_;
    std::vector<Item> items_;
};

// Sets every pixel from a function of the world ray through it (sky, ground, anything
// procedural). `shade` returns false to leave a pixel as it is. Rays are taken at pixel
// centres with 2 x 2 samples, so edges such as the horizon come out smooth.
void shadeRays(cairo_surface_t* surface, const Camera& camera,
               const std::function<bool(Vec3 direction, double pixelAngle, Colour* colour)>& shade);

// Where a ray from the eye meets the horizontal plane y = height; false if it never does.
bool hitsPlane(const Camera& camera, Vec3 direction, double height, Vec3* point, double* distance);

// Paints a planar quad at once (no depth sorting): for floors, walls and other backdrops.
void paintQuad(cairo_t* cr, const Camera& camera, const Lighting& lighting, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
               Colour base, int subdivisions = 12);
// Maps a picture onto a projected quad by thin strips, each an affine map.
// With CAIRO_OPERATOR_MULTIPLY a picture near white works as a texture over painted light.
void paintPictureQuad(cairo_t* cr, const Camera& camera, cairo_surface_t* picture, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
                      Colour tint, double alpha = 1.0, cairo_operator_t op = CAIRO_OPERATOR_OVER);

} // namespace quillox::pictures
