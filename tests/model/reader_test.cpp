// The 3DS reader on files built with our writer: the format's rules, then damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/model_reader.h"
#include "tests/model/model_fixtures.h"
#include "tools/model3ds/chunk_writer.h"

namespace quillox {
namespace {

using test::materialChunk;
using test::modelFile;
using test::readBytes;
using test::triangleObject;

// EXPECT_FLOAT_EQ allows a few units in the last place and takes 0 and -0 as equal. The second
// point matters here, because turning the axes negates y and can make -0 out of 0.
void expectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// ---- the format's rules ------------------------------------------------------------------------

TEST(ModelReader, MaterialsAfterObjectsStillBindFaceGroups) {
    ModelTables t;
    const ReadReport r = readBytes(modelFile([](ChunkWriter& w) {
        // The object names "Green" before any material exists, so the name can be bound only once
        // the materials have been read. "Green" comes second in the table, so index 0 would reveal
        // a default instead of a real match.
        triangleObject(w, "Tri", "Green");
        materialChunk(w, "Red", 255, 0, 0);
        materialChunk(w, "Green", 0, 255, 0);
    }), t);
    EXPECT_EQ(r.status, ReadStatus::Read) << r.problem;
    ASSERT_EQ(t.materials.size(), 2u);
    ASSERT_EQ(t.objects.size(), 1u);
    ASSERT_EQ(t.objects[0].groups.size(), 1u);
    EXPECT_EQ(t.objects[0].groups[0].material, 1u);
    EXPECT_EQ(t.objects[0].groups[0].indices, (std::vector<std::uint16_t>{0, 1, 2}));
}

// In the file the triangle lies in the x-y plane and faces +z. The turn (x, y, z) to (x, z, -y)
// moves its third corner (0, 1, 0) to (0, 0, -1) and its normal to (0, 1, 0). The winding survives
// because the turn is a rotation, not a mirroring.
TEST(ModelReader, SingleTriangleIsTurnedAndGetsUpNormals) {
    ModelTables t;
    readBytes(modelFile([](ChunkWriter& w) { triangleObject(w, "Tri", "none"); }), t);
    ASSERT_EQ(t.objects.size(), 1u);
    const MeshObject& o = t.objects[0];
    ASSERT_EQ(o.vertexCount(), 3u);
    expectVec(o.positions[0], 0, 0, 0);
    expectVec(o.positions[1], 1, 0, 0);
    expectVec(o.positions[2], 0, 0, -1);
    for (const Vec3& n : o.normals) expectVec(n, 0, 1, 0);
}

// Three different values make a swapped axis or a lost sign visible. The mesh has no faces, so
// this also shows that vertices alone are enough to fill an object.
TEST(ModelReader, AxisTurnStoresXZMinusY) {
    ModelTables t;
    readBytes(modelFile([](ChunkWriter& w) {
        w.begin(chunk::object);
        w.str("P");
        w.begin(chunk::mesh);
        writeVertices(w, {{1, 2, 3}});
        w.end();
        w.end();
    }), t);
    ASSERT_EQ(t.objects.at(0).vertexCount(), 1u);
    expectVec(t.objects[0].positions[0], 1, 3, -2);
}

// Two faces of different area sharing vertex 0: the bigger one weighs more.
void areaWeightedMesh(ChunkWriter& w, bool facesFirst) {
    const std::vector<FileVertex> vertices = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {0, 1, 0}};
    const std::vector<FileFace> faces = {{0, 1, 2, 7}, {0, 4, 3, 7}};
    w.begin(chunk::object);
    w.str("Weighted");
    w.begin(chunk::mesh);
    // Face groups are nested in the faces chunk, so in this order both the vertex indices and the
    // groups arrive while the vertex count is still unknown. Range checks and normals therefore
    // have to wait until the whole mesh has been read.
    if (facesFirst) writeFaces(w, faces, {{"M", {0, 1}}});
    writeVertices(w, vertices);
    if (!facesFirst) writeFaces(w, faces, {{"M", {0, 1}}});
    w.end();
    w.end();
}

TEST(ModelReader, FacesBeforeVerticesGiveTheSameAreaWeightedNormals) {
    ModelTables usual, reversed;
    readBytes(modelFile([](ChunkWriter& w) { areaWeightedMesh(w, false); }), usual);
    readBytes(modelFile([](ChunkWriter& w) { areaWeightedMesh(w, true); }), reversed);
    const MeshObject& a = usual.objects.at(0);
    const MeshObject& b = reversed.objects.at(0);
    ASSERT_EQ(a.vertexCount(), 5u);
    ASSERT_EQ(b.vertexCount(), 5u);
    for (std::size_t i = 0; i < 5; ++i) expectVec(b.normals[i], a.normals[i].x, a.normals[i].y, a.normals[i].z);
    // Face 0's cross product is (0, 0, 4) in the file, (0, 4, 0) turned; face 1's, four times
    // smaller, is (1, 0, 0). Vertex 0 gets their sum (1, 4, 0), normalised.
    const float length = std::sqrt(17.0f);
    expectVec(a.normals[0], 1.0f / length, 4.0f / length, 0.0f);
    // Vertex 1 belongs to face 0 alone and vertex 3 to face 1 alone, so each shows the plain
    // normal of its face, without any weighting.
    expectVec(a.normals[1], 0, 1, 0);
    expectVec(a.normals[3], 1, 0, 0);
    EXPECT_EQ(b.groups.at(0).indices, a.groups.at(0).indices);
}

TEST(ModelReader, ColourConversionAndTheLastColourChunkWins) {
    struct Case {
        const char* name;
        std::function<void(ChunkWriter&)> colours;
        std::uint8_t r, g, b;
    };
    // Floats are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127, 0.25 gives 63.75
    // and so 63. Values far beyond the integer range must come out as 0, and a diffuse chunk
    // without any colour leaves the material white. In the rows with two chunks the later one
    // wins, whichever kind it is.
    const Case cases[] = {
        {"float", [](ChunkWriter& w) { writeColourFloats(w, chunk::colourFloat, 0.5f, 0.25f, 1.0f); }, 127, 63, 255},
        {"linear float", [](ChunkWriter& w) { writeColourFloats(w, chunk::colourFloatLinear, 0.5f, 0.25f, 1.0f); }, 127, 63, 255},
        {"float then bytes",
         [](ChunkWriter& w) {
             writeColourFloats(w, chunk::colourFloat, 0.5f, 0.25f, 1.0f);
             writeColourBytes(w, chunk::colourBytes, 10, 20, 30);
         },
         10, 20, 30},
        {"bytes then linear bytes",
         [](ChunkWriter& w) {
             writeColourBytes(w, chunk::colourBytes, 10, 20, 30);
             writeColourBytes(w, chunk::colourBytesLinear, 40, 50, 60);
         },
         40, 50, 60},
        // Out of range wraps: 1.5 * 255 = 382 -> 126; -0.5 * 255 = -127 -> 129; NaN has no value.
        {"wrapping", [](ChunkWriter& w) { writeColourFloats(w, chunk::colourFloat, 1.5f, -0.5f, std::nanf("")); }, 126, 129, 0},
        {"huge", [](ChunkWriter& w) { writeColourFloats(w, chunk::colourFloat, 1e30f, -1e30f, INFINITY); }, 0, 0, 0},
        {"none (white)", [](ChunkWriter&) {}, 255, 255, 255},
    };
    for (const Case& c : cases) {
        ModelTables t;
        // The writer callback runs inside modelFile, before this statement ends, so capturing the
        // loop's case by reference is fine.
        readBytes(modelFile([&](ChunkWriter& w) {
            w.begin(chunk::material);
            w.begin(chunk::diffuse);
            c.colours(w);
            w.end();
            w.end();
        }), t);
        ASSERT_EQ(t.materials.size(), 1u) << c.name;
        const std::uint8_t* colour = t.materials[0].colour;
        EXPECT_EQ(colour[0], c.r) << c.name;
        EXPECT_EQ(colour[1], c.g) << c.name;
        EXPECT_EQ(colour[2], c.b) << c.name;
    }
}

TEST(ModelReader, MapFlagComesFromA200OrA030Only) {
    struct Case {
        std::uint16_t holder;   // 0: the map name sits directly in the material
        bool namesMap;
    };
    // The same map name is put in four places. Inside a texture map or specular chunk it sets the
    // flag; inside an ambient chunk or directly in the material it must be passed over.
    for (const Case& c : {Case{chunk::textureMap, true}, Case{chunk::specular, true}, Case{chunk::ambient, false}, Case{0, false}}) {
        ModelTables t;
        readBytes(modelFile([&](ChunkWriter& w) {
            w.begin(chunk::material);
            // begin and end must stay paired, so the holder is opened and closed under the same
            // condition.
            if (c.holder != 0) w.begin(c.holder);
            w.begin(chunk::mapFileName);
            w.str("WOOD.TGA");
            w.end();
            if (c.holder != 0) w.end();
            w.end();
        }), t);
        ASSERT_EQ(t.materials.size(), 1u);
        EXPECT_EQ(t.materials[0].namesMap, c.namesMap) << std::hex << c.holder;
    }
}

// "duck" differs from "Duck" in case only and must find nothing. "Beak" occurs at 1 and 2 and must
// give 1, the earlier one.
TEST(ModelReader, MaterialNamesMatchCaseSensitivelyFirstMatchWins) {
    ModelTables t;
    readBytes(modelFile([](ChunkWriter& w) {
        materialChunk(w, "Duck", 1, 1, 1);
        materialChunk(w, "Beak", 2, 2, 2);
        materialChunk(w, "Beak", 3, 3, 3);
        triangleObject(w, "A", "duck");
        triangleObject(w, "B", "Beak");
    }), t);
    ASSERT_EQ(t.objects.size(), 2u);
    EXPECT_EQ(t.objects[0].groups.at(0).material, 3u);   // no match: one past the table
    EXPECT_EQ(t.objects[1].groups.at(0).material, 1u);
}

// Lights and cameras still take a place in the object table, with their names, so object numbers
// follow the file; they just carry no geometry. The colour inside the light must not upset the
// walk either.
TEST(ModelReader, LightAndCameraObjectsAreEmpty) {
    ModelTables t;
    const ReadReport r = readBytes(modelFile([](ChunkWriter& w) {
        w.begin(chunk::object);
        w.str("Lamp");
        w.begin(chunk::light);
        for (int i = 0; i < 3; ++i) w.f32(1.0f);
        writeColourFloats(w, chunk::colourFloat, 1, 1, 1);
        w.end();
        w.end();
        w.begin(chunk::object);
        w.str("Camera");
        w.begin(chunk::camera);
        // A 3DS camera holds eight floats: position, target, roll and lens.
        for (int i = 0; i < 8; ++i) w.f32(2.0f);
        w.end();
        w.end();
    }), t);
    EXPECT_EQ(r.status, ReadStatus::Read);
    ASSERT_EQ(t.objects.size(), 2u);
    for (const MeshObject& o : t.objects) {
        EXPECT_EQ(o.vertexCount(), 0u);
        EXPECT_EQ(o.faceCount(), 0u);
        EXPECT_TRUE(o.groups.empty());
        EXPECT_TRUE(o.mapping.empty());
    }
    EXPECT_STREQ(t.objects[1].name, "Camera");
}

// Without coordinates in the file, u and v are taken from x and y of the turned position. The
// file's (1, 2, 3) is stored as (1, 3, -2) and gives u = 1, v = 3; hasMapping stays false to tell
// such made values from read ones.
TEST(ModelReader, MappingCoordinatesAsReadOrMadeFromPositions) {
    ModelTables t;
    readBytes(modelFile([](ChunkWriter& w) {
        FileMesh plain;
        plain.name = "Plain";
        plain.vertices = {{1, 2, 3}, {4, 5, 6}};
        writeMeshObject(w, plain);
        // The copy has the same vertices, so the two objects differ only in name and in mapping.
        FileMesh mapped = plain;
        mapped.name = "Mapped";
        mapped.mapping = {{0.25f, 0.75f}, {0.5f, 1.0f}};
        writeMeshObject(w, mapped);
        // A mapping chunk with count 0 sets the flag; the coordinates are made from the positions.
        w.begin(chunk::object);
        w.str("EmptyMapping");
        w.begin(chunk::mesh);
        writeVertices(w, {{1, 2, 3}});
        writeMapping(w, {});
        w.end();
        w.end();
    }), t);
    ASSERT_EQ(t.objects.size(), 3u);
    const MeshObject& plain = t.objects[0];
    EXPECT_FALSE(plain.hasMapping);
    ASSERT_EQ(plain.mapping.size(), 2u);
    EXPECT_FLOAT_EQ(plain.mapping[0].u, 1);
    EXPECT_FLOAT_EQ(plain.mapping[0].v, 3);
    EXPECT_FLOAT_EQ(plain.mapping[1].u, 4);
    EXPECT_FLOAT_EQ(plain.mapping[1].v, 6);
    const MeshObject& mapped = t.objects[1];
    EXPECT_TRUE(mapped.hasMapping);
    ASSERT_EQ(mapped.mapping.size(), 2u);
    EXPECT_FLOAT_EQ(mapped.mapping[1].u, 0.5f);
    EXPECT_FLOAT_EQ(mapped.mapping[1].v, 1.0f);
    const MeshObject& empty = t.objects[2];
    // The flag records that the chunk was present, not that it held anything, so here it is true
    // although the coordinate was made from the position.
    EXPECT_TRUE(empty.hasMapping);
    ASSERT_EQ(empty.mapping.size(), 1u);
    EXPECT_FLOAT_EQ(empty.mapping[0].v, 3);
}

TEST(ModelReader, FacesInNoGroupStayInTheFaceList) {
    ModelTables t;
    readBytes(modelFile([](ChunkWriter& w) {
        FileMesh mesh;
        mesh.name = "Quad";
        mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
        // The group lists face 1 only. Face 0 must stay in `faces`, which mirrors the file, yet
        // must not appear in the group's indices, which hold the three corners of each listed
        // face.
        mesh.groups = {{"M", {1}}};
        writeMeshObject(w, mesh);
    }), t);
    const MeshObject& o = t.objects.at(0);
    EXPECT_EQ(o.faceCount(), 2u);
    EXPECT_EQ(o.faces, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(o.groups.size(), 1u);
    EXPECT_EQ(o.groups[0].indices, (std::vector<std::uint16_t>{0, 2, 3}));
}

// Both files carry the same material and mesh; the second adds chunks that the tables have no
// place for. The walk must step over them by their lengths and still find what follows.
TEST(ModelReader, LightsCamerasKeyframesAndVersionsChangeNothing) {
    FileMesh mesh;
    mesh.name = "Tri";
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faces = {{0, 1, 2, 7}};
    mesh.groups = {{"Red", {0}}};
    mesh.smoothing = {1};
    const std::vector<std::uint8_t> bare = modelFile([&](ChunkWriter& w) {
        materialChunk(w, "Red", 255, 0, 0);
        writeMeshObject(w, mesh);
    });
    ChunkWriter w;
    w.begin(chunk::mainFile);
    w.begin(chunk::fileVersion);
    w.u32(3);
    w.end();
    w.begin(chunk::modelData);
    w.begin(chunk::meshVersion);
    w.u32(3);
    w.end();
    w.begin(chunk::masterScale);
    w.f32(1.0f);
    w.end();
    materialChunk(w, "Red", 255, 0, 0);
    writeMeshObject(w, mesh);
    w.end();
    // Keyframes stand beside the model data in the main chunk, not inside it. modelFile cannot
    // write that, so this file is put together by hand.
    w.begin(chunk::keyframes);
    w.begin(chunk::keyframeHeader);
    w.u16(5);
    w.str("");
    w.u32(100);
    w.end();
    w.end();
    w.end();
    ModelTables a, b;
    EXPECT_EQ(readBytes(bare, a).status, ReadStatus::Read);
    EXPECT_EQ(readBytes(w.bytes(), b).status, ReadStatus::Read);
    ASSERT_EQ(a.objects.size(), b.objects.size());
    ASSERT_EQ(a.materials.size(), b.materials.size());
    EXPECT_EQ(0, std::memcmp(a.materials[0].colour, b.materials[0].colour, 3));
    EXPECT_EQ(a.objects[0].faces, b.objects[0].faces);
    EXPECT_EQ(a.objects[0].groups[0].indices, b.objects[0].groups[0].indices);
    // Comparing bytes is stricter than expectVec: even 0 against -0 would fail.
    EXPECT_EQ(0, std::memcmp(a.objects[0].positions.data(), b.objects[0].positions.data(), 3 * sizeof(Vec3)));
}

// A name takes up to 80 bytes of the file, but the table keeps 79 and a terminator. A reader that
// searched on for a zero byte would swallow the header of the mesh chunk and lose the vertex, so
// the vertex count checks where the name ended.
TEST(ModelReader, NamesKeepAtMost79BytesAndTheWalkGoesOnAfter80) {
    const std::string longName(100, 'N');
    ModelTables t;
    const ReadReport r = readBytes(modelFile([&](ChunkWriter& w) {
        w.begin(chunk::object);
        // 80 bytes with no terminator, then a mesh chunk right at byte 80.
        w.raw(longName.data(), 80);
        w.begin(chunk::mesh);
        writeVertices(w, {{1, 2, 3}});
        w.end();
        w.end();
    }), t);
    EXPECT_EQ(r.status, ReadStatus::Read) << r.problem;
    ASSERT_EQ(t.objects.size(), 1u);
    EXPECT_EQ(std::string(t.objects[0].name), longName.substr(0, 79));
    EXPECT_EQ(t.objects[0].vertexCount(), 1u);
}

TEST(ModelReader, FileNameRuleDropsQuotes) {
    // Leading quotes are skipped, then the name runs up to the next quote or the end. So
    // `""duck.3ds" trailing` and `duck.3ds"x"` both give duck.3ds, and a pair of quotes alone
    // gives an empty name.
    const struct {
        const char* given;
        const char* used;
    } cases[] = {
        {"datas/duck.3ds", "datas/duck.3ds"},
        {"\"datas/duck.3ds\"", "datas/duck.3ds"},
        {"\"\"duck.3ds\" trailing", "duck.3ds"},
        {"duck.3ds\"x\"", "duck.3ds"},
        {"\"\"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        unquoteModelFileName(c.given, out, sizeof out);
        EXPECT_STREQ(out, c.used) << c.given;
    }
}

TEST(ModelReader, FileIsReadByNameThroughTheQuoteRule) {
    const std::string path = test::tempPath("reader_tri.3ds");
    ChunkWriter w;
    const std::vector<std::uint8_t> bytes = modelFile([](ChunkWriter& c) { triangleObject(c, "Tri", "M"); });
    // modelFile returns bytes, while saving belongs to ChunkWriter, so the finished file is copied
    // unchanged into a second writer.
    w.raw(bytes.data(), bytes.size());
    ASSERT_TRUE(w.save(path));
    ModelTables t;
    // The checks after saving are EXPECTs, which let the test go on, so the temporary file is
    // removed even when they fail.
    EXPECT_EQ(readModelFile(("\"" + path + "\"").c_str(), t).status, ReadStatus::Read);
    EXPECT_EQ(t.objects.size(), 1u);
    std::remove(path.c_str());
}

TEST(ModelReader, MissingFileGivesAnEmptyModelAndOneClearLine) {
    ModelTables t;
    // Two leftover objects stand in for an earlier model; a failed open must clear them too.
    t.objects.resize(2);   // replaced, never merged
    const ReadReport r = readModelFile("no/such/duck.3ds", t);
    EXPECT_EQ(r.status, ReadStatus::CannotOpen);
    EXPECT_TRUE(t.objects.empty());
    EXPECT_TRUE(t.materials.empty());
    char line[512];
    formatReadWarning("no/such/duck.3ds", r, line, sizeof line);
    EXPECT_NE(std::strstr(line, "no/such/duck.3ds"), nullptr) << line;
    // This is the start of the system's own text for a missing file, so the warning has to carry
    // the reason and not just the name.
    EXPECT_NE(std::strstr(line, "No such file"), nullptr) << line;
    EXPECT_EQ(std::strchr(line, '\n'), nullptr);
}

// ---- damaged files -----------------------------------------------------------------------------

struct Damaged {
    // Cases that expect NotModel leave the id and offset at 0, as the test compares those two only
    // for damaged files.
    std::vector<std::uint8_t> bytes;
    std::uint16_t chunkId = 0;     // the first problem's chunk ...
    std::uint64_t offset = 0;      // ... and where its header is
};

struct HostileCase {
    const char* name;
    std::function<Damaged()> build;
    // A failed ASSERT in here leaves only this callback; the general checks that follow it in the
    // test still run.
    std::function<void(const ModelTables&)> kept;   // what must survive
    ReadStatus status = ReadStatus::Damaged;
};

// The position of the next chunk begun on w.
std::uint64_t here(const ChunkWriter& w) { return w.size(); }

// Each case notes the write position just before it begins the chunk that should be blamed, so the
// expected offset need not be worked out by hand. When a file holds several faults, id and offset
// describe the one the reader meets first. To add a case, give the file, the blamed chunk and what
// must be left in the tables.
std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;

    cases.push_back({"zero-length unknown chunk inside the model data", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            materialChunk(w, "Kept", 1, 2, 3);
            d.offset = here(w);
            w.begin(0x1234);
            // A chunk's length includes its own 6-byte header, so a length of 0 gives no next
            // position; stepping by it would loop for ever. The reader has to stop at this level,
            // which costs the sound material behind it but keeps the one before.
            w.endWithLength(0);
            materialChunk(w, "Dropped", 4, 5, 6);
        });
        d.chunkId = 0x1234;
        return d;
    }, [](const ModelTables& t) {
        ASSERT_EQ(t.materials.size(), 1u);
        EXPECT_STREQ(t.materials[0].name, "Kept");
    }});

    cases.push_back({"chunk length 5", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            triangleObject(w, "Kept", "M");
            d.offset = here(w);
            w.begin(chunk::object);
            w.str("x");
            // 5 is one less than the header alone, the largest length that is still impossible.
            // The object is not entered, although its name is really there.
            w.endWithLength(5);
        });
        d.chunkId = chunk::object;
        return d;
    }, [](const ModelTables& t) { ASSERT_EQ(t.objects.size(), 1u); EXPECT_EQ(t.objects[0].faceCount(), 1u); }});

    cases.push_back({"material running past its parent", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            // Two 6-byte headers come first, so this offset is 12.
            d.offset = here(w);
            w.begin(chunk::material);
            w.begin(chunk::materialName);
            w.str("Long");
            w.end();
            // A length that is too large is treated differently from one that is too small: the
            // chunk is cut at its parent's end and still read, so the name survives.
            w.endWithLength(5000);
        });
        d.chunkId = chunk::material;
        return d;
    }, [](const ModelTables& t) { ASSERT_EQ(t.materials.size(), 1u); EXPECT_STREQ(t.materials[0].name, "Long"); }});

    cases.push_back({"file cut in the middle of the vertex list", [] {
        Damaged d;
        ChunkWriter w;
        w.begin(chunk::mainFile);
        w.begin(chunk::modelData);
        w.begin(chunk::object);
        w.str("Cut");
        w.begin(chunk::mesh);
        writeVertices(w, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        w.end();
        w.end();
        w.end();
        w.end();
        w.truncate(w.size() - 2);   // the third vertex loses 2 of its 12 bytes
        d.bytes = w.bytes();
        // Cutting the file makes every enclosing length too large. The outermost header is checked
        // first, so the main chunk at byte 0 is named, not the vertex list.
        d.chunkId = chunk::mainFile;
        d.offset = 0;
        return d;
    }, [](const ModelTables& t) {
        ASSERT_EQ(t.objects.size(), 1u);
        // The vertex list has lost 2 of its 36 bytes; the remaining 34 hold two whole vertices,
        // and the partial third is dropped.
        ASSERT_EQ(t.objects[0].vertexCount(), 2u);
        expectVec(t.objects[0].positions[1], 4, 6, -5);
    }});

    cases.push_back({"vertex count 65535 with one vertex present", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            w.begin(chunk::object);
            w.str("Liar");
            w.begin(chunk::mesh);
            d.offset = here(w);
            w.begin(chunk::vertices);
            // The claim would need 65535 x 12 = 786420 bytes, while only 12 follow the count. The
            // reader has to take the smaller of what is claimed and what is there.
            w.u16(65535);
            w.f32(1);
            w.f32(2);
            w.f32(3);
            w.end();
            w.end();
            w.end();
        });
        d.chunkId = chunk::vertices;
        return d;
    }, [](const ModelTables& t) {
        ASSERT_EQ(t.objects.at(0).vertexCount(), 1u);
        EXPECT_EQ(t.objects[0].positions.capacity(), 1u);   // sized by the file, not the claim
        EXPECT_EQ(t.objects[0].normals.size(), 1u);
    }});

    cases.push_back({"huge face-group count", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            w.begin(chunk::object);
            w.str("Tri");
            w.begin(chunk::mesh);
            writeVertices(w, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            w.begin(chunk::faces);
            w.u16(1);
            for (int v : {0, 1, 2, 7}) w.u16(static_cast<std::uint16_t>(v));
            d.offset = here(w);
            w.begin(chunk::faceGroup);
            w.str("M");
            // One face number follows the claim of 65535, so the group keeps one face, which makes
            // three indices.
            w.u16(65535);
            w.u16(0);
            w.end();
            w.end();
            w.end();
            w.end();
        });
        d.chunkId = chunk::faceGroup;
        return d;
    }, [](const ModelTables& t) {
        ASSERT_EQ(t.objects.at(0).groups.size(), 1u);
        EXPECT_EQ(t.objects[0].groups[0].indices, (std::vector<std::uint16_t>{0, 1, 2}));
    }});

    cases.push_back({"face number out of range", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            FileMesh mesh;
            mesh.name = "Tri";
            mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            mesh.faces = {{0, 1, 2, 7}};
            // With one face in the list, 0 is the only valid number; 1 tests the edge and 40000 a
            // value far outside. The good number stands between the bad ones, so the reader must
            // skip the bad entries and not stop at the first.
            mesh.groups = {{"M", {1, 0, 40000}}};
            w.begin(chunk::object);
            w.str(mesh.name);
            w.begin(chunk::mesh);
            writeVertices(w, mesh.vertices);
            w.begin(chunk::faces);
            w.u16(1);
            for (int v : {0, 1, 2, 7}) w.u16(static_cast<std::uint16_t>(v));
            // The faces chunk is written piece by piece because writeFaces would leave no chance
            // to note where the group inside it begins.
            d.offset = here(w);
            w.begin(chunk::faceGroup);
            w.str("M");
            w.u16(3);
            for (std::uint16_t f : mesh.groups[0].faces) w.u16(f);
            w.end();
            w.end();
            w.end();
            w.end();
        });
        d.chunkId = chunk::faceGroup;
        return d;
    }, [](const ModelTables& t) {
        EXPECT_EQ(t.objects.at(0).groups.at(0).indices, (std::vector<std::uint16_t>{0, 1, 2}));
    }});

    cases.push_back({"vertex index at the vertex count", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            w.begin(chunk::object);
            w.str("Tri");
            w.begin(chunk::mesh);
            writeVertices(w, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            d.offset = here(w);
            // Index 3 equals the vertex count and is just out of range; 65535 is the largest a
            // file can hold. The group names all three faces, but the fault lies in their corners,
            // so the faces chunk is blamed. The face list keeps the bad entries, and only the
            // group's indices leave them out.
            writeFaces(w, {{0, 1, 2, 7}, {0, 1, 3, 7}, {65535, 0, 1, 7}}, {{"M", {0, 1, 2}}});
            w.end();
            w.end();
        });
        d.chunkId = chunk::faces;
        return d;
    }, [](const ModelTables& t) {
        const MeshObject& o = t.objects.at(0);
        EXPECT_EQ(o.faceCount(), 3u);
        EXPECT_EQ(o.groups.at(0).indices, (std::vector<std::uint16_t>{0, 1, 2}));
        for (const Vec3& n : o.normals) expectVec(n, 0, 1, 0);   // the bad faces added nothing
    }});

    cases.push_back({"faces with no vertices at all", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            w.begin(chunk::object);
            w.str("Hollow");
            w.begin(chunk::mesh);
            d.offset = here(w);
            // Without vertices even index 0 is out of range. The group remains, with no indices.
            writeFaces(w, {{0, 0, 0, 7}}, {{"M", {0}}});
            w.end();
            w.end();
        });
        d.chunkId = chunk::faces;
        return d;
    }, [](const ModelTables& t) { EXPECT_TRUE(t.objects.at(0).groups.at(0).indices.empty()); }});

    cases.push_back({"mapping list shorter than the vertex list", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            w.begin(chunk::object);
            w.str("Short");
            w.begin(chunk::mesh);
            d.offset = here(w);
            writeMapping(w, {{0.5f, 0.25f}});   // before the vertices: the check waits for both
            writeVertices(w, {{1, 2, 3}, {4, 5, 6}});
            w.end();
            w.end();
        });
        d.chunkId = chunk::mapping;
        return d;
    }, [](const ModelTables& t) {
        const MeshObject& o = t.objects.at(0);
        EXPECT_TRUE(o.hasMapping);
        ASSERT_EQ(o.mapping.size(), 2u);
        EXPECT_FLOAT_EQ(o.mapping[0].u, 0.5f);
        // The missing second pair is made from the second vertex: (4, 5, 6) is stored as (4, 6,
        // -5), hence u = 4 and v = 6. The pair that was read stays as it is.
        EXPECT_FLOAT_EQ(o.mapping[1].u, 4);
        EXPECT_FLOAT_EQ(o.mapping[1].v, 6);
    }});

    cases.push_back({"unterminated object name at the end of its chunk", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            d.offset = here(w);
            w.begin(chunk::object);
            // raw writes the 8 letters without a terminator, so only the end of the chunk can end
            // the name.
            w.raw("Nameless", 8);
            w.end();
        });
        d.chunkId = chunk::object;
        return d;
    }, [](const ModelTables& t) { EXPECT_STREQ(t.objects.at(0).name, "Nameless"); }});

    cases.push_back({"second vertex list in one object", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            w.begin(chunk::object);
            w.str("Twice");
            w.begin(chunk::mesh);
            writeVertices(w, {{1, 2, 3}});
            d.offset = here(w);
            // The first list wins: the second is neither added nor put in its place. Its different
            // length would show up in the vertex count.
            writeVertices(w, {{4, 5, 6}, {7, 8, 9}});
            w.end();
            w.end();
        });
        d.chunkId = chunk::vertices;
        return d;
    }, [](const ModelTables& t) {
        ASSERT_EQ(t.objects.at(0).vertexCount(), 1u);
        expectVec(t.objects[0].positions[0], 1, 3, -2);
    }});

    cases.push_back({"colour chunk too short", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            w.begin(chunk::material);
            w.begin(chunk::diffuse);
            writeColourBytes(w, chunk::colourBytes, 1, 2, 3);
            d.offset = here(w);
            w.begin(chunk::colourFloat);
            // Three floats need 12 bytes and only 4 are here. The chunk is dropped and blue stays
            // 3 from the byte colour before it, although a later colour would normally win.
            w.f32(0.5f);
            w.end();
            w.end();
            w.end();
        });
        d.chunkId = chunk::colourFloat;
        return d;
    }, [](const ModelTables& t) { EXPECT_EQ(t.materials.at(0).colour[2], 3); }});

    cases.push_back({"stray bytes after the last sub-chunk", [] {
        Damaged d;
        d.bytes = modelFile([&](ChunkWriter& w) {
            d.offset = here(w);
            w.begin(chunk::material);
            w.begin(chunk::materialName);
            w.str("Kept");
            w.end();
            // Three bytes cannot hold another header. They belong to no chunk of their own, so the
            // material around them is named, at its own offset.
            w.raw("xyz", 3);
            w.end();
        });
        d.chunkId = chunk::material;
        return d;
    }, [](const ModelTables& t) { EXPECT_STREQ(t.materials.at(0).name, "Kept"); }});

    cases.push_back({"second model data chunk", [] {
        Damaged d;
        ChunkWriter w;
        w.begin(chunk::mainFile);
        w.begin(chunk::modelData);
        materialChunk(w, "First", 1, 1, 1);
        w.end();
        d.offset = here(w);
        // The repeat is reported at its own header and skipped whole; merging it would add
        // "Second" to the table.
        w.begin(chunk::modelData);
        materialChunk(w, "Second", 2, 2, 2);
        w.end();
        w.end();
        d.bytes = w.bytes();
        d.chunkId = chunk::modelData;
        return d;
    }, [](const ModelTables& t) { ASSERT_EQ(t.materials.size(), 1u); EXPECT_STREQ(t.materials[0].name, "First"); }});

    cases.push_back({"deep nesting of unread chunks", [] {
        Damaged d;
        ChunkWriter w;
        w.begin(chunk::mainFile);
        w.begin(chunk::modelData);
        // The nested chunks sit inside the model data, where neither id has a meaning, so they
        // must be skipped by length without descending 20000 levels. They are not faults either:
        // the first problem is the second model data chunk placed directly in the main chunk
        // further on.
        for (int i = 0; i < 20000; ++i) w.begin(i % 2 ? chunk::modelData : chunk::mainFile);
        for (int i = 0; i < 20000; ++i) w.end();
        w.end();
        d.offset = here(w);
        w.begin(chunk::modelData);
        w.end();
        w.end();
        d.bytes = w.bytes();
        d.chunkId = chunk::modelData;
        return d;
    }, [](const ModelTables& t) { EXPECT_TRUE(t.objects.empty()); }});

    cases.push_back({"too short for a chunk header", [] {
        Damaged d;
        // Three bytes are fewer than the 6 of a header, so there is no chunk to name and the file
        // is not taken for a model.
        d.bytes = {0x4D, 0x4D, 0x10};
        return d;
    }, [](const ModelTables& t) { EXPECT_TRUE(t.objects.empty()); }, ReadStatus::NotModel});

    // readBytes replaces an empty buffer by a single zero byte, so the reader sees a file of
    // length 1 here.
    cases.push_back({"empty file", [] { return Damaged{}; },
                     [](const ModelTables& t) { EXPECT_TRUE(t.materials.empty()); }, ReadStatus::NotModel});

    cases.push_back({"no model data chunk", [] {
        Damaged d;
        ChunkWriter w;
        w.begin(chunk::mainFile);
        // The chunks are well formed, but without model data there is nothing to read; that counts
        // as not being a model instead of as damage.
        w.begin(chunk::keyframes);
        w.end();
        w.end();
        d.bytes = w.bytes();
        return d;
    }, [](const ModelTables& t) { EXPECT_TRUE(t.objects.empty()); }, ReadStatus::NotModel});

    return cases;
}

TEST(ModelReader, DamagedFilesKeepTheSoundPartAndNameTheFirstProblem) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        const Damaged d = c.build();
        ModelTables t;
        const ReadReport r = readBytes(d.bytes, t);
        EXPECT_EQ(r.status, c.status) << r.problem;
        EXPECT_GE(r.problemCount, 1);
        if (c.status == ReadStatus::Damaged) {
            EXPECT_EQ(r.chunkId, d.chunkId) << std::hex << r.chunkId << " " << r.problem;
            EXPECT_EQ(r.offset, d.offset) << r.problem;
        }
        c.kept(t);
        // Whatever was kept is safe to draw: every index names a vertex, mapping covers them all.
        for (const MeshObject& o : t.objects) {
            // This holds for objects without usable faces too: normals are sized by the vertices,
            // not by the faces.
            EXPECT_EQ(o.normals.size(), o.vertexCount());
            if (o.vertexCount() > 0) {
                // At least as many, not exactly as many: a file may hold more coordinates than
                // vertices, and only a shortage would matter when drawing.
                EXPECT_GE(o.mapping.size(), o.vertexCount());
            }
            for (const FaceGroup& g : o.groups) {
                // Equal to the table's size is allowed, as that value stands for a material that
                // was not found. Code that looks up a group's material has to test for it first.
                EXPECT_LE(g.material, t.materials.size());
                for (std::uint16_t i : g.indices) EXPECT_LT(i, o.vertexCount());
            }
        }
        char line[512];
        formatReadWarning("bad.3ds", r, line, sizeof line);
        EXPECT_NE(std::strstr(line, "bad.3ds"), nullptr) << line;
        if (c.status == ReadStatus::Damaged) {
            char where[64];
            // The warning must print the id as four upper-case hex digits and the offset in
            // decimal, as in "chunk 0x1234 at byte 12"; a change of that wording has to be made
            // here too.
            std::snprintf(where, sizeof where, "chunk 0x%04X at byte %llu", static_cast<unsigned>(d.chunkId),
                          static_cast<unsigned long long>(d.offset));
            EXPECT_NE(std::strstr(line, where), nullptr) << line;
        }
    }
}

TEST(ModelReader, EachProblemIsCountedOnceThoughItsChunkIsWalkedThreeTimes) {
    ModelTables t;
    const ReadReport r = readBytes(modelFile([](ChunkWriter& w) {
        materialChunk(w, "M", 1, 1, 1);
        w.begin(0x1234);
        // A length of 3 is below the header's 6, so every pass over the model data stops at this
        // chunk again. Meeting the same fault again must not raise the count, or the number in the
        // report would depend on how often the reader walks the file.
        w.endWithLength(3);
    }), t);
    EXPECT_EQ(r.problemCount, 1);
}

} // namespace
} // namespace quillox
