// Texture and MeshModel on a real OpenGL context (Mesa, offscreen).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/mesh_model.h"
#include "assets/texture.h"
#include "tests/model/model_fixtures.h"
#include "tests/support/headless_gl.h"
#include "tools/model3ds/chunk_writer.h"

namespace quillox {
namespace {

// The pixel checks and drawnPoint convert between window and normalised coordinates with these
// sizes, so they must match the context's viewport.
constexpr int viewportWidth = 320;
constexpr int viewportHeight = 240;

// The tests share one OpenGL context, so whatever state one leaves behind would reach the next;
// SetUp puts back the parts these tests depend on.
class ModelDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::ensureHeadlessGl(viewportWidth, viewportHeight)); }

    void SetUp() override {
        // With both matrices at identity, vertex coordinates are normalised device coordinates: -1
        // to 1 spans the viewport. Modelview stays current, which is where a test's draw applies
        // its transform unless the test changes the mode.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glColor4f(1, 1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // An OpenGL error raised in a test body stays recorded until it is asked for, so this catches
    // one from any call that the test did not check itself.
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    // Writes the file and loads it through the path the show uses.
    static void load(MeshModel& model, const std::vector<std::uint8_t>& bytes, const char* name) {
        const std::string path = test::tempPath(name);
        ChunkWriter w;
        w.raw(bytes.data(), bytes.size());
        // A fatal assertion returns from this helper alone: after a failed save the calling test
        // still runs on, with a model that was not loaded.
        ASSERT_TRUE(w.save(path));
        model.load(path.c_str());
        std::remove(path.c_str());
    }
};

// Window coordinates count from the bottom left corner. Alpha is read but dropped, so comparisons
// cover colour alone.
std::array<std::uint8_t, 3> pixelAt(int x, int y) {
    std::array<std::uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2]};
}

// A square facing the viewer in the renderer's axes, written in the file's axes (x, -z, y).
FileMesh square(const std::string& name, float left, float right, const std::string& material) {
    FileMesh mesh;
    mesh.name = name;
    // The third number is the renderer's height: {left, 0, -0.9} lands at x = left, y = -0.9, z =
    // 0. The square therefore crosses the middle row, where the pixel checks sample.
    mesh.vertices = {{left, 0, -0.9f}, {right, 0, -0.9f}, {right, 0, 0.9f}, {left, 0, 0.9f}};
    mesh.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
    mesh.groups = {{material, {0, 1}}};
    return mesh;
}

// ---- Texture ----------------------------------------------------------------------------------

TEST_F(ModelDraw, CreateSolidMakesTwoMipLevelsOfOneColour) {
    Texture red;
    EXPECT_EQ(red.name(), 0u);
    // Sets 4 first so that the 1 found below must come from createSolid.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    red.createSolid(255, 0, 0);
    ASSERT_NE(red.name(), 0u);
    GLint bound = 0, alignment = 0, minFilter = 0, magFilter = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(static_cast<unsigned>(bound), red.name());
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(magFilter, GL_LINEAR);
    // Creating a texture binds it but leaves texturing off; bind() is what turns it on.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Level 0 is 2 >> 0 = 2 texels a side and level 1 is 2 >> 1 = 1, which completes the mipmap
    // chain the minifying filter needs.
    for (int level = 0; level < 2; ++level) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, 2 >> level);
        EXPECT_EQ(height, 2 >> level);
        std::uint8_t texels[2 * 2 * 3];
        // The filler 7 matches neither 255 nor 0, so texels that glGetTexImage failed to write
        // cannot pass.
        std::memset(texels, 7, sizeof texels);
        // Two RGB texels take 6 bytes. At the default alignment of 4 the second row would start at
        // byte 8 and run to 14, past the 12-byte array.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texels);
        for (int i = 0; i < width * height; ++i) {
            EXPECT_EQ(texels[3 * i], 255) << "level " << level;
            EXPECT_EQ(texels[3 * i + 1], 0);
            EXPECT_EQ(texels[3 * i + 2], 0);
        }
    }
    // Under the default modulate environment, a white surface comes out pure red.
    red.bind();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Under identity matrices this quad fills the viewport, so the centre pixel is certain to lie
    // inside it.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    EXPECT_EQ(pixelAt(viewportWidth / 2, viewportHeight / 2), (std::array<std::uint8_t, 3>{255, 0, 0}));
}

TEST_F(ModelDraw, UnmadeTextureBindsNameZero) {
    Texture red;
    // createSolid leaves its texture bound, so finding 0 afterwards proves that the unmade texture
    // replaced it rather than doing nothing.
    red.createSolid(255, 0, 0);
    Texture none;
    none.bind();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

// ---- load --------------------------------------------------------------------------------------

TEST_F(ModelDraw, LoadMakesTexturesForMaterialsWithoutMapsAndLeavesTheLastBound) {
    MeshModel model;
    load(model, test::modelFile([](ChunkWriter& w) {
        test::materialChunk(w, "Red", 255, 0, 0);
        test::mappedMaterialChunk(w, "Wood", chunk::textureMap, "WOOD.TGA");   // names a map: no texture
        test::materialChunk(w, "Blue", 0, 0, 255);
        test::mappedMaterialChunk(w, nullptr, chunk::specular, "X.TGA");   // names a map, last in the table
    }), "quillox_load.3ds");
    ASSERT_EQ(model.tables().materials.size(), 4u);
    EXPECT_NE(model.materialTexture(0).name(), 0u);
    EXPECT_EQ(model.materialTexture(1).name(), 0u);
    EXPECT_NE(model.materialTexture(2).name(), 0u);
    EXPECT_EQ(model.materialTexture(3).name(), 0u);
    EXPECT_EQ(model.materialTexture(4).name(), 0u);   // past the table: untextured
    // Blue is the last texture made, though not the last material: the mapped entry after it makes
    // none and must not disturb the binding.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), model.materialTexture(2).name());
}

// ---- draw --------------------------------------------------------------------------------------

// Where the first vertex of a one-triangle model lands, in normalised device coordinates, found
// with OpenGL's feedback mode.
Vec3 drawnPoint(MeshModel& model) {
    // In feedback mode OpenGL writes transformed vertices here instead of drawing. A GL_3D
    // triangle takes 11 floats: the polygon token, the vertex count 3, then x, y and z for each
    // vertex, so the first vertex sits at indices 2 to 4. The buffer must be set before the mode
    // is entered.
    GLfloat buffer[64];
    glFeedbackBuffer(64, GL_3D, buffer);
    glRenderMode(GL_FEEDBACK);
    model.draw();
    // Leaving feedback mode returns how many values were written, or a negative number if they did
    // not fit. A clipped-away triangle gives too few, and the NaN result then fails every
    // EXPECT_NEAR.
    const GLint values = glRenderMode(GL_RENDER);
    if (values < 5 || buffer[0] != GL_POLYGON_TOKEN) return Vec3{NAN, NAN, NAN};
    // Undoes the viewport and depth mapping: window x 240 gives 240 / 160 - 1 = 0.5, and depth
    // 0.75 gives 0.75 * 2 - 1 = 0.5.
    return Vec3{buffer[2] / (viewportWidth / 2.0f) - 1.0f, buffer[3] / (viewportHeight / 2.0f) - 1.0f, buffer[4] * 2.0f - 1.0f};
}

TEST_F(ModelDraw, TransformIsTranslateRotateXYZThenScale) {
    // Each case gives a different answer if its steps are swapped. In the second, turning (0.5, 0,
    // 0) by 90 about y gives (0, 0, -0.5), and 90 about x then gives (0, 0.5, 0); x first would
    // end at (0, 0, -0.5). In the fourth, x is 0.5 * 0.5 + 0.25 = 0.5, where moving first would
    // give 0.375.
    struct Case {
        const char* name;
        Vec3 position, rotation;
        float scale;
        Vec3 point, expected;   // renderer's axes
    } cases[] = {
        {"rotation x 90 takes up to the viewer", {0, 0, 0}, {90, 0, 0}, 0.5f, {0, 1, 0}, {0, 0, 0.5f}},
        {"y is applied before x", {0, 0, 0}, {90, 90, 0}, 1, {0.5f, 0, 0}, {0, 0.5f, 0}},
        {"z alone", {0, 0, 0}, {0, 0, 90}, 1, {0.5f, 0, 0}, {0, 0.5f, 0}},
        {"scale before the move", {0.25f, 0, 0}, {0, 0, 0}, 0.5f, {0.5f, 0.5f, 0}, {0.5f, 0.25f, 0}},
        {"move after the turn", {0, 0, -0.25f}, {90, 0, 0}, 1, {0, 0.5f, 0}, {0, 0, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3& p = c.point;
        FileMesh mesh;
        mesh.name = "Tri";
        // Writes the point in the file's axes, so the reader's conversion is part of what is
        // measured. The other two corners lie 0.01 away merely to give the triangle an area; the
        // first one is checked.
        mesh.vertices = {{p.x, -p.z, p.y}, {p.x + 0.01f, -p.z, p.y}, {p.x, -p.z, p.y + 0.01f}};
        mesh.faces = {{0, 1, 2, 7}};
        mesh.groups = {{"M", {0}}};
        MeshModel model;
        load(model, writeSimpleModel({}, {mesh}), "quillox_transform.3ds");
        model.position = c.position;
        model.rotation = c.rotation;
        model.scale = c.scale;
        const Vec3 at = drawnPoint(model);
        EXPECT_NEAR(at.x, c.expected.x, 1e-3);
        EXPECT_NEAR(at.y, c.expected.y, 1e-3);
        EXPECT_NEAR(at.z, c.expected.z, 1e-3);
    }
}

TEST_F(ModelDraw, CurrentMatrixAndItsStackDepthAreKept) {
    MeshModel model;
    load(model, writeSimpleModel({{"Red", 255, 0, 0}}, {square("Sq", -0.5f, 0.5f, "Red")}), "quillox_stack.3ds");
    model.position = Vec3{0, 0, -3};
    model.rotation = Vec3{10, 20, 30};
    model.scale = 2;
    // As in the show: the projection matrix is current, with the slide view's perspective in it.
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
        gluPerspective(75, 1.33333, 1, 5000);
        GLfloat before[16], after[16];
        GLint depthBefore = 0, depthAfter = 0;
        const GLenum matrix = mode == GL_PROJECTION ? GL_PROJECTION_MATRIX : GL_MODELVIEW_MATRIX;
        const GLenum depth = mode == GL_PROJECTION ? GL_PROJECTION_STACK_DEPTH : GL_MODELVIEW_STACK_DEPTH;
        glGetFloatv(matrix, before);
        glGetIntegerv(depth, &depthBefore);
        model.draw();
        glGetFloatv(matrix, after);
        glGetIntegerv(depth, &depthAfter);
        // Compares bits, not nearness: undoing the transform by multiplying back would leave
        // rounding differences, while restoring a saved matrix does not.
        EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
        EXPECT_EQ(depthBefore, depthAfter);
        GLint current = 0;
        glGetIntegerv(GL_MATRIX_MODE, &current);
        EXPECT_EQ(static_cast<GLenum>(current), mode);
    }
}

TEST_F(ModelDraw, TextureCoordinateArrayFollowsTheLastObjectsMappingFlag) {
    FileMesh mapped = square("Mapped", -0.5f, 0.5f, "M");
    mapped.mapping = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const FileMesh plain = square("Plain", -0.5f, 0.5f, "M");
    // The squares differ in mapping and name, so the order alone decides the result. With the
    // plain one last, the array must be switched off again after the mapped one used it.
    for (bool mappedLast : {false, true}) {
        MeshModel model;
        load(model, writeSimpleModel({}, mappedLast ? std::vector<FileMesh>{plain, mapped}
                                                    : std::vector<FileMesh>{mapped, plain}),
             "quillox_texcoords.3ds");
        model.draw();
        EXPECT_EQ(static_cast<bool>(glIsEnabled(GL_TEXTURE_COORD_ARRAY)), mappedLast);
        EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    }
}

TEST_F(ModelDraw, EmptyModelLeavesEveryStateAsFound) {
    MeshModel model;
    // The path does not exist, so the failed load has to leave empty tables rather than a
    // half-read model.
    model.load("no/such/model.3ds");
    EXPECT_TRUE(model.tables().objects.empty());
    struct Snapshot {
        GLfloat projection[16], modelview[16], colour[4];
        GLint mode, projectionDepth, modelviewDepth, texture;
        GLboolean enabled[6];
        // Comparing raw memory includes the padding after the six one-byte flags, which is why
        // snapshot() zeroes the whole struct before filling it.
        bool operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    auto snapshot = [] {
        Snapshot s;
        std::memset(&s, 0, sizeof s);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetFloatv(GL_CURRENT_COLOR, s.colour);
        glGetIntegerv(GL_MATRIX_MODE, &s.mode);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
        const GLenum caps[6] = {GL_TEXTURE_2D, GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY,
                                GL_DEPTH_TEST, GL_BLEND};
        for (int i = 0; i < 6; ++i) s.enabled[i] = glIsEnabled(caps[i]);
        return s;
    };
    glMatrixMode(GL_PROJECTION);
    // A perspective matrix here and a non-zero position below make a stray reset or translation
    // visible; with identity and zero, either could go unnoticed.
    gluPerspective(75, 1.33333, 1, 5000);
    const Snapshot before = snapshot();
    model.position = Vec3{0, 0, -3};
    model.draw();
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(ModelDraw, GroupsDrawInTheirMaterialOrUntexturedInTheCurrentColour) {
    // Three squares side by side: a red material, a material that names a map, a missing one.
    std::vector<FileMesh> meshes = {square("Known", -1.0f, -0.4f, "Red"), square("Mapped", -0.3f, 0.3f, "Wood"),
                                    square("Missing", 0.4f, 1.0f, "red")};
    // The materials are Red and Wood. The third square asks for "red", which must not match "Red":
    // names are compared with case.
    ChunkWriter w;
    w.begin(chunk::mainFile);
    w.begin(chunk::modelData);
    test::materialChunk(w, "Red", 255, 0, 0);
    test::mappedMaterialChunk(w, "Wood", chunk::textureMap, "WOOD.TGA");
    for (const FileMesh& mesh : meshes) writeMeshObject(w, mesh);
    w.end();
    w.end();
    MeshModel model;
    load(model, w.bytes(), "quillox_groups.3ds");
    // Half blue sets this colour apart from white and from the red texture. 0.5 * 255 is 127.5,
    // which may round either way, hence the tolerance of 1 below.
    glColor4f(1.0f, 1.0f, 0.5f, 1.0f);
    model.draw();
    // Turns a normalised x into a pixel column: 0.0 gives 1 * 320 / 2 = 160. The three sampled
    // positions are the middles of the squares, well away from their edges.
    auto column = [](float x) { return static_cast<int>((x + 1.0f) * viewportWidth / 2); };
    EXPECT_EQ(pixelAt(column(-0.7f), viewportHeight / 2), (std::array<std::uint8_t, 3>{255, 0, 0}));
    const std::array<std::uint8_t, 3> currentColour = pixelAt(column(0.0f), viewportHeight / 2);
    EXPECT_EQ(currentColour[0], 255);
    EXPECT_EQ(currentColour[1], 255);
    EXPECT_NEAR(currentColour[2], 128, 1);
    // The missing material must look just like the mapped one, showing that the first square's red
    // texture does not carry over.
    EXPECT_EQ(pixelAt(column(0.7f), viewportHeight / 2), currentColour);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);   // the last group's material was missing
}

} // namespace
} // namespace quillox
