// scene_geometry.h - what a scene really sent to OpenGL, and where it should have landed.
//
// captureFeedback() runs a draw in GL feedback mode and returns the polygons that survived
// culling and clipping, in window coordinates with their unit-0 texture coordinates. The small
// matrix helpers compute, independently of GLU, where a point given in the scene's own units
// should land on the screen, so tests compare positions against the numbers a scene is built on.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quillox::test {

// ---- feedback ----------------------------------------------------------------------------------

struct FeedbackVertex {
    float x, y, z;   // window coordinates
    float s, t;      // unit 0's texture coordinate
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

// Polygons drawn by draw(), in order. Fails the calling test (returns empty) on overflow.
inline std::vector<FeedbackPolygon> captureFeedback(void (*draw)(), std::size_t capacity = 1 << 20) {
    std::vector<GLfloat> buffer(capacity);
    glFeedbackBuffer(static_cast<GLsizei>(capacity), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<FeedbackPolygon> polygons;
    if (used < 0) return polygons;

    constexpr int vertexFloats = 3 + 4 + 4;   // position, RGBA colour, texture (s, t, r, q)
    auto readVertex = [&buffer](GLint at) {
        const GLfloat* v = &buffer[static_cast<std::size_t>(at)];
        const float q = v[10] != 0.0f ? v[10] : 1.0f;
        return FeedbackVertex{v[0], v[1], v[2], v[7] / q, v[8] / q};
    };
    for (GLint at = 0; at < used;) {
        const auto token = static_cast<GLint>(buffer[static_cast<std::size_t>(at++)]);
        if (token == GL_POLYGON_TOKEN) {
            const auto count = static_cast<GLint>(buffer[static_cast<std::size_t>(at++)]);
            FeedbackPolygon polygon;
            for (GLint i = 0; i < count; ++i, at += vertexFloats) polygon.push_back(readVertex(at));
            polygons.push_back(polygon);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            at += 2 * vertexFloats;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            at += 1;
        } else {   // points, bitmaps and pixel rectangles carry one vertex
            at += vertexFloats;
        }
    }
    return polygons;
}

// True when the polygons at the end of the list lie exactly on the viewport's corners, at the
// middle of the depth range, cover all four, and stretch the whole texture over it: a
// full-screen overlay drawn last.
inline bool lastPolygonsCoverViewport(const std::vector<FeedbackPolygon>& polygons, int width, int height) {
    bool covered[2][2] = {};
    bool any = false;
    for (auto polygon = polygons.rbegin(); polygon != polygons.rend(); ++polygon) {
        bool onCorners = !polygon->empty();
        for (const FeedbackVertex& v : *polygon) {
            const bool right = std::fabs(v.x - static_cast<float>(width)) < 0.01f;
            const bool top = std::fabs(v.y - static_cast<float>(height)) < 0.01f;
            const bool left = std::fabs(v.x) < 0.01f, bottom = std::fabs(v.y) < 0.01f;
            onCorners = onCorners && (left || right) && (top || bottom) && std::fabs(v.z - 0.5f) < 1e-6f &&
                        std::fabs(v.s - (right ? 1.0f : 0.0f)) < 1e-6f && std::fabs(v.t - (top ? 1.0f : 0.0f)) < 1e-6f;
        }
        if (!onCorners) break;
        any = true;
        for (const FeedbackVertex& v : *polygon) covered[v.x > 1.0f][v.y > 1.0f] = true;
    }
    return any && covered[0][0] && covered[0][1] && covered[1][0] && covered[1][1];
}

// ---- independent transforms --------------------------------------------------------------------

using Matrix = std::array<double, 16>;   // column-major, as OpenGL stores it
using Point = std::array<double, 3>;

inline Matrix identityMatrix() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

inline Matrix product(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) m[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return m;
}
inline Matrix product(const Matrix& a, const Matrix& b, const Matrix& c) { return product(product(a, b), c); }

// The scenes' perspective: vertical field of view in degrees, aspect 1.33333 as a float.
inline Matrix perspectiveMatrix(double fieldOfViewDegrees, double aspect = static_cast<double>(1.33333f),
                                double nearPlane = 1.0, double farPlane = 5000.0) {
    const double pi = std::acos(-1.0);
    const double f = 1.0 / std::tan(fieldOfViewDegrees * pi / 360.0);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[11] = -1.0;
    m[14] = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

// A turn by `degrees` about the axis (x, y, z), counter-clockwise looking down the axis.
inline Matrix rotationMatrix(double degrees, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    x /= length, y /= length, z /= length;
    const double pi = std::acos(-1.0);
    const double c = std::cos(degrees * pi / 180.0), s = std::sin(degrees * pi / 180.0), d = 1.0 - c;
    Matrix m = identityMatrix();
    m[0] = x * x * d + c, m[4] = x * y * d - z * s, m[8] = x * z * d + y * s;
    m[1] = y * x * d + z * s, m[5] = y * y * d + c, m[9] = y * z * d - x * s;
    m[2] = z * x * d - y * s, m[6] = z * y * d + x * s, m[10] = z * z * d + c;
    return m;
}

inline Matrix readMatrix(GLenum which) {
    GLdouble values[16];
    glGetDoublev(which, values);
    Matrix m{};
    for (int i = 0; i < 16; ++i) m[static_cast<std::size_t>(i)] = values[i];
    return m;
}

// Where `point` lands through `transform` on a width x height viewport; `inside` is false when
// any clip plane would cut it (with a small margin, so borderline corners are left out).
struct ScreenPoint {
    double x, y, depth;
    bool inside;
};
inline ScreenPoint projectToWindow(const Matrix& transform, const Point& point, int width, int height) {
    double clip[4] = {};
    for (std::size_t row = 0; row < 4; ++row)
        clip[row] = transform[row] * point[0] + transform[4 + row] * point[1] + transform[8 + row] * point[2] +
                    transform[12 + row];
    const double w = clip[3];
    const double margin = 0.98;
    const bool inside = w > 0.0 && std::fabs(clip[0]) < margin * w && std::fabs(clip[1]) < margin * w &&
                        std::fabs(clip[2]) < margin * w;
    return {(clip[0] / w + 1.0) * width / 2.0, (clip[1] / w + 1.0) * height / 2.0,
            (clip[2] / w + 1.0) / 2.0, inside};
}

// ---- faces against feedback --------------------------------------------------------------------

// One face as a scene means to draw it: corners in drawing order with their unit-0 coordinates,
// and the side it faces (from the geometry, not from the winding, so a wrong winding shows).
struct FaceCorner {
    signed char x, y, z;   // -1 or +1: which side of the centre
    double u, v;
};
struct FaceShape {
    signed char outward[3];
    FaceCorner corners[4];
};
struct ExpectedFace {
    std::array<Point, 4> corners;
    std::array<std::array<double, 2>, 4> uv;
    Point outward;
};

inline ExpectedFace placeFace(const FaceShape& shape, const Point& centre, double halfSize) {
    ExpectedFace face{};
    for (std::size_t c = 0; c < 4; ++c) {
        const FaceCorner& corner = shape.corners[c];
        face.corners[c] = {centre[0] + corner.x * halfSize, centre[1] + corner.y * halfSize,
                           centre[2] + corner.z * halfSize};
        face.uv[c] = {corner.u, corner.v};
    }
    face.outward = {double(shape.outward[0]), double(shape.outward[1]), double(shape.outward[2])};
    return face;
}

struct FaceCheck {
    int expectedOnScreen = 0;   // facing the eye, wholly inside the view
    int foundOnScreen = 0;      // of those, drawn with every corner where it belongs
    int awayFacingDrawn = 0;    // faces turned away from the eye that still came out
    int wrongTexcoords = 0;     // matched corners carrying another unit-0 coordinate
    int unmatchedPolygons = 0;  // clipped pieces, overlays
};

// Matches every feedback polygon whose corners all sit on corners of one expected face (window
// x, y and depth), then counts which expected faces were drawn whole.
inline FaceCheck checkFaces(const std::vector<ExpectedFace>& faces, const Matrix& modelview,
                            const Matrix& projection, const std::vector<FeedbackPolygon>& polygons, int width,
                            int height) {
    struct Placed {
        std::array<ScreenPoint, 4> screen;
        bool facesEye, onScreen;
        std::array<bool, 4> covered{};
        bool drawn = false;
    };
    const Matrix transform = product(projection, modelview);
    std::vector<Placed> placed(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const ExpectedFace& face = faces[f];
        Placed& p = placed[f];
        p.onScreen = true;
        Point centre{};
        for (std::size_t c = 0; c < 4; ++c) {
            p.screen[c] = projectToWindow(transform, face.corners[c], width, height);
            p.onScreen = p.onScreen && p.screen[c].inside;
            for (std::size_t a = 0; a < 3; ++a) centre[a] += face.corners[c][a] / 4.0;
        }
        // Eye space: the eye is at the origin; a face looks at it when its outward side does.
        double eyeDot = 0.0;
        for (std::size_t row = 0; row < 3; ++row) {
            double c = modelview[12 + row], n = 0.0;
            for (std::size_t a = 0; a < 3; ++a) {
                c += modelview[a * 4 + row] * centre[a];
                n += modelview[a * 4 + row] * face.outward[a];
            }
            eyeDot += n * c;
        }
        p.facesEye = eyeDot < 0.0;
    }

    FaceCheck check;
    for (const FeedbackPolygon& polygon : polygons) {
        bool matched = false;
        for (std::size_t f = 0; f < faces.size() && !matched; ++f) {
            Placed& p = placed[f];
            std::vector<int> cornerOf(polygon.size(), -1);
            bool all = polygon.size() >= 3;
            for (std::size_t v = 0; v < polygon.size() && all; ++v) {
                for (std::size_t c = 0; c < 4; ++c) {
                    const ScreenPoint& s = p.screen[c];
                    if (std::fabs(polygon[v].x - s.x) < 0.05 && std::fabs(polygon[v].y - s.y) < 0.05 &&
                        std::fabs(polygon[v].z - s.depth) < 2e-5)
                        cornerOf[v] = static_cast<int>(c);
                }
                all = cornerOf[v] >= 0;
            }
            if (!all) continue;
            matched = true;
            p.drawn = true;
            for (std::size_t v = 0; v < polygon.size(); ++v) {
                const auto c = static_cast<std::size_t>(cornerOf[v]);
                p.covered[c] = true;
                if (std::fabs(polygon[v].s - faces[f].uv[c][0]) > 1e-4 ||
                    std::fabs(polygon[v].t - faces[f].uv[c][1]) > 1e-4)
                    ++check.wrongTexcoords;
            }
        }
        if (!matched) ++check.unmatchedPolygons;
    }
    for (const Placed& p : placed) {
        if (p.drawn && !p.facesEye) ++check.awayFacingDrawn;
        if (!p.facesEye || !p.onScreen) continue;
        ++check.expectedOnScreen;
        if (p.covered[0] && p.covered[1] && p.covered[2] && p.covered[3]) ++check.foundOnScreen;
    }
    return check;
}

} // namespace quillox::test
