// duck.cpp - the duck's geometry and its 3DS file.
//
// Every part is a deformed UV sphere in the file's axes (x toward the beak, y to the duck's left,
// z up), wound counter-clockwise seen from outside. Sizes are in "duck units" (the body's half
// length is 1) and scaled to duckHeight at the end.
#include "tools/model3ds/duck.h"

#include <cmath>
#include <functional>
#include <string>

#include "tools/model3ds/chunk_writer.h"

namespace quillox {

namespace {

constexpr double pi = 3.14159265358979323846;

struct Point {
    double x = 0, y = 0, z = 0;
};

// Which material a face gets, from its centre's direction out of the part's centre (unit vector).
using MaterialChooser = std::function<int(const Point& direction)>;

struct Part {
    std::string name;
    Point centre;
    Point radii;
    int segments = 16;
    int rings = 10;
    std::function<Point(Point)> deform;   // applied to each surface point, in duck units
    MaterialChooser material;
    std::vector<std::string> materialNames;   // index -> material name
    bool withMapping = false;
};

// Duck units to file units: the whole duck, bottom of body (-0.55) to top of head (1.17).
constexpr double duckUnitsTall = 1.72;
// Moves the duck's middle to the origin, so it turns about its own centre.
const Point modelShift{-0.2, 0.0, -0.31};

FileMesh buildPart(const Part& part) {
    const double toFile = duckHeight / duckUnitsTall;
    FileMesh mesh;
    mesh.name = part.name;

    auto surface = [&](double theta, double phi) {
        // theta: 0 at the top pole, pi at the bottom; phi: around z.
        Point p{part.centre.x + part.radii.x * std::sin(theta) * std::cos(phi),
                part.centre.y + part.radii.y * std::sin(theta) * std::sin(phi),
                part.centre.z + part.radii.z * std::cos(theta)};
        if (part.deform) p = part.deform(p);
        return p;
    };
    auto add = [&](const Point& p, double u, double v) {
        mesh.vertices.push_back(FileVertex{static_cast<float>((p.x + modelShift.x) * toFile),
                                           static_cast<float>((p.y + modelShift.y) * toFile),
                                           static_cast<float>((p.z + modelShift.z) * toFile)});
        if (part.withMapping) mesh.mapping.emplace_back(static_cast<float>(u), static_cast<float>(v));
    };

    const int segments = part.segments;
    const int rings = part.rings;
    add(surface(0, 0), 0.5, 1.0);   // top pole: vertex 0
    for (int r = 1; r < rings; ++r) {
        const double theta = pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * pi * s / segments;
            add(surface(theta, phi), static_cast<double>(s) / segments, 1.0 - static_cast<double>(r) / rings);
        }
    }
    add(surface(pi, 0), 0.5, 0.0);   // bottom pole
    const auto bottom = static_cast<std::uint16_t>(mesh.vertices.size() - 1);
    auto ringVertex = [&](int r, int s) {
        return static_cast<std::uint16_t>(1 + (r - 1) * segments + (s % segments));
    };

    std::vector<std::vector<std::uint16_t>> byMaterial(part.materialNames.size());
    auto face = [&](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        const FileVertex& va = mesh.vertices[a];
        const FileVertex& vb = mesh.vertices[b];
        const FileVertex& vc = mesh.vertices[c];
        Point mid{(va.x + vb.x + vc.x) / 3.0 / toFile - modelShift.x - part.centre.x,
                  (va.y + vb.y + vc.y) / 3.0 / toFile - modelShift.y - part.centre.y,
                  (va.z + vb.z + vc.z) / 3.0 / toFile - modelShift.z - part.centre.z};
        const double length = std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z);
        if (length > 0) mid = Point{mid.x / length, mid.y / length, mid.z / length};
        const int m = part.material ? part.material(mid) : 0;
        byMaterial[m].push_back(static_cast<std::uint16_t>(mesh.faces.size()));
        mesh.faces.push_back(FileFace{a, b, c, 7});
        mesh.smoothing.push_back(1);
    };
    // Seen from outside with z up, increasing phi runs counter-clockwise.
    for (int s = 0; s < segments; ++s) face(0, ringVertex(1, s), ringVertex(1, s + 1));
    for (int r = 1; r < rings - 1; ++r) {
        for (int s = 0; s < segments; ++s) {
            face(ringVertex(r, s), ringVertex(r + 1, s), ringVertex(r + 1, s + 1));
            face(ringVertex(r, s), ringVertex(r + 1, s + 1), ringVertex(r, s + 1));
        }
    }
    for (int s = 0; s < segments; ++s) face(ringVertex(rings - 1, s), bottom, ringVertex(rings - 1, s + 1));

    for (std::size_t m = 0; m < byMaterial.size(); ++m)
        if (!byMaterial[m].empty()) mesh.groups.push_back(FileGroup{part.materialNames[m], byMaterial[m]});
    return mesh;
}

double smoothStep(double edge0, double edge1, double x) {
    double t = (x - edge0) / (edge1 - edge0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

std::vector<FileMesh> duckParts() {
    std::vector<FileMesh> parts;

    Part body;
    body.name = "Body";
    body.centre = Point{0, 0, 0};
    body.radii = Point{1.0, 0.7, 0.55};
    body.segments = 32;
    body.rings = 18;
    body.withMapping = true;
    body.materialNames = {"Yellow", "Wing"};
    body.deform = [](Point p) {
        // The tail rises and narrows behind; the belly flattens a little.
        const double back = smoothStep(-0.2, -1.0, p.x);
        p.z += 0.45 * back * back;
        p.y *= 1.0 - 0.45 * back;
        if (p.z < -0.35) p.z = -0.35 + (p.z + 0.35) * 0.6;
        return p;
    };
    body.material = [](const Point& d) {
        // A wing on each flank: a band along the side, toward the back.
        return (std::fabs(d.y) > 0.55 && d.z > -0.25 && d.z < 0.55 && d.x < 0.45) ? 1 : 0;
    };
    parts.push_back(buildPart(body));

    Part head;
    head.name = "Head";
    head.centre = Point{0.78, 0, 0.75};
    head.radii = Point{0.42, 0.4, 0.42};
    head.segments = 24;
    head.rings = 14;
    head.materialNames = {"Yellow"};
    parts.push_back(buildPart(head));

    Part beak;
    beak.name = "Beak";
    beak.centre = Point{1.2, 0, 0.66};
    beak.radii = Point{0.3, 0.19, 0.075};
    beak.segments = 16;
    beak.rings = 8;
    beak.materialNames = {"Orange"};
    beak.deform = [](Point p) {
        // Wider at the root, rounded at the tip, tip tilted slightly up.
        const double along = (p.x - 0.9) / 0.6;
        p.y *= 1.15 - 0.4 * along;
        p.z += 0.05 * along * along;
        return p;
    };
    parts.push_back(buildPart(beak));

    for (int side = -1; side <= 1; side += 2) {
        Part eye;
        eye.name = side < 0 ? "EyeRight" : "EyeLeft";
        const Point direction{0.72, 0.46 * side, 0.52};
        const double n = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        const Point out{direction.x / n, direction.y / n, direction.z / n};
        eye.centre = Point{0.78 + 0.39 * out.x, 0.39 * out.y, 0.75 + 0.39 * out.z};
        eye.radii = Point{0.085, 0.085, 0.085};
        eye.segments = 12;
        eye.rings = 8;
        eye.materialNames = {"White", "Black"};
        eye.material = [out](const Point& d) { return d.x * out.x + d.y * out.y + d.z * out.z > 0.55 ? 1 : 0; };
        parts.push_back(buildPart(eye));
    }
    return parts;
}

// ---- the other things real 3D Studio files carry ---------------------------------------------

void writeLight(ChunkWriter& w) {
    w.begin(chunk::object);
    w.str("Sun");
    w.begin(chunk::light);   // directional light: position, then its colour
    w.f32(-3000.0f);
    w.f32(-4000.0f);
    w.f32(6000.0f);
    writeColourFloats(w, chunk::colourFloat, 1.0f, 0.95f, 0.85f);
    w.end();
    w.end();
}

void writeCamera(ChunkWriter& w) {
    w.begin(chunk::object);
    w.str("Camera01");
    w.begin(chunk::camera);   // position, target, bank angle, lens
    w.f32(0.0f);
    w.f32(-4000.0f);
    w.f32(600.0f);
    w.f32(0.0f);
    w.f32(0.0f);
    w.f32(0.0f);
    w.f32(0.0f);
    w.f32(35.0f);
    w.end();
    w.end();
}

void writeTrackHeader(ChunkWriter& w, std::uint16_t id, std::uint32_t keys) {
    w.begin(id);
    w.u16(0);   // flags
    w.u32(0);
    w.u32(0);
    w.u32(keys);
}

// Node id, then the header: name, two flag words, parent (none).
void writeNodeStart(ChunkWriter& w, std::uint16_t id, const std::string& name) {
    w.begin(chunk::nodeId);
    w.u16(id);
    w.end();
    w.begin(chunk::nodeHeader);
    w.str(name);
    w.u16(0x4000);
    w.u16(0);
    w.u16(0xFFFF);
    w.end();
}

// One key at frame 0: frame, key flags, x y z.
void writePositionTrack(ChunkWriter& w, float x, float y, float z) {
    writeTrackHeader(w, chunk::positionTrack, 1);
    w.u32(0);
    w.u16(0);
    w.f32(x);
    w.f32(y);
    w.f32(z);
    w.end();
}

void writeKeyframes(ChunkWriter& w, const std::vector<FileMesh>& meshes) {
    w.begin(chunk::keyframes);
    w.begin(chunk::keyframeHeader);   // header: revision, scene name, animation length
    w.u16(5);
    w.str("DUCK");
    w.u32(100);
    w.end();
    w.begin(chunk::activeSegment);   // active segment
    w.u32(0);
    w.u32(100);
    w.end();
    w.begin(chunk::currentFrame);   // current frame
    w.u32(0);
    w.end();
    std::uint16_t id = 0;
    for (const FileMesh& mesh : meshes) {
        w.begin(chunk::objectNode);   // object node
        writeNodeStart(w, id++, mesh.name);
        w.begin(chunk::pivot);   // pivot
        w.f32(0.0f);
        w.f32(0.0f);
        w.f32(0.0f);
        w.end();
        writePositionTrack(w, 0.0f, 0.0f, 0.0f);
        writeTrackHeader(w, chunk::rotationTrack, 1);   // rotation: frame, key flags, angle, axis
        w.u32(0);
        w.u16(0);
        w.f32(0.0f);
        w.f32(0.0f);
        w.f32(0.0f);
        w.f32(1.0f);
        w.end();
        writeTrackHeader(w, chunk::scaleTrack, 1);   // scale
        w.u32(0);
        w.u16(0);
        w.f32(1.0f);
        w.f32(1.0f);
        w.f32(1.0f);
        w.end();
        w.end();
    }
    // Importers want a node for every camera and light.
    w.begin(chunk::cameraNode);   // camera node
    writeNodeStart(w, id++, "Camera01");
    writePositionTrack(w, 0.0f, -4000.0f, 600.0f);
    writeTrackHeader(w, chunk::fieldOfViewTrack, 1);   // field of view
    w.u32(0);
    w.u16(0);
    w.f32(54.4f);
    w.end();
    writeTrackHeader(w, chunk::rollTrack, 1);   // roll
    w.u32(0);
    w.u16(0);
    w.f32(0.0f);
    w.end();
    w.end();
    w.begin(chunk::targetNode);   // camera target node
    writeNodeStart(w, id++, "Camera01");
    writePositionTrack(w, 0.0f, 0.0f, 0.0f);
    w.end();
    w.begin(chunk::lightNode);   // light node
    writeNodeStart(w, id++, "Sun");
    writePositionTrack(w, -3000.0f, -4000.0f, 6000.0f);
    w.end();
    w.end();
}

} // namespace

std::vector<std::uint8_t> buildDuckFile() {
    const std::vector<FileMesh> meshes = duckParts();
    ChunkWriter w;
    beginModelFile(w);
    writeMaterial(w, "Yellow", 255, 214, 0);
    writeMaterial(w, "Wing", 230, 170, 0);
    writeMaterial(w, "Orange", 255, 110, 0);
    writeMaterial(w, "White", 255, 255, 255);
    writeMaterial(w, "Black", 20, 20, 30);
    w.begin(chunk::masterScale);   // master scale
    w.f32(1.0f);
    w.end();
    for (const FileMesh& mesh : meshes) writeMeshObject(w, mesh);
    writeLight(w);
    writeCamera(w);
    w.end();
    writeKeyframes(w, meshes);
    w.end();
    return w.bytes();
}

} // namespace quillox
