// The show's duck (build/datas/duck.3ds): what our reader and two independent readers find in it,
// and how big it comes out where the slide show draws it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "assets/mesh_model.h"
#include "tests/model/peer_tools.h"
#include "tests/support/headless_gl.h"

namespace quillox {
namespace {

constexpr const char* duckPath = "datas/duck.3ds";   // tests run from the build directory

TEST(Duck, ReadsSoundWithFiveMaterialsAndFiveMeshObjects) {
    ModelTables t;
    const ReadReport r = readModelFile(duckPath, t);
    ASSERT_EQ(r.status, ReadStatus::Read) << r.problem;
    ASSERT_EQ(t.materials.size(), 5u);
    std::vector<std::string> meshes;
    for (const MeshObject& o : t.objects) {
        if (o.faceCount() == 0) continue;   // the light and the camera
        meshes.push_back(o.name);
        std::size_t grouped = 0;
        for (const FaceGroup& g : o.groups) {
            EXPECT_LT(g.material, t.materials.size()) << o.name;
            grouped += g.indices.size() / 3;
        }
        EXPECT_EQ(grouped, o.faceCount()) << o.name << ": every face has one material";
        for (const Vec3& n : o.normals) EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-4f) << o.name;
    }
    EXPECT_EQ(meshes, (std::vector<std::string>{"Body", "Head", "Beak", "EyeRight", "EyeLeft"}));
    EXPECT_EQ(t.objects.size(), 7u);
}

TEST(Duck, AssimpAndLib3dsCountTheSameFacesAndMaterials) {
    ModelTables t;
    ASSERT_EQ(readModelFile(duckPath, t).status, ReadStatus::Read);
    std::size_t faces = 0;
    std::map<std::string, std::pair<std::size_t, std::size_t>> ours;   // name -> vertices, faces
    for (const MeshObject& o : t.objects) {
        faces += o.faceCount();
        if (o.vertexCount() > 0) ours[o.name] = {o.vertexCount(), o.faceCount()};
    }

    const test::AssimpInfo assimp = test::assimpInfo(duckPath);
    ASSERT_TRUE(assimp.ok) << assimp.output;
    EXPECT_EQ(assimp.faces, faces);
    EXPECT_EQ(assimp.materials, t.materials.size());

    const test::Lib3dsDump dump = test::lib3dsDump(duckPath);
    ASSERT_TRUE(dump.ok) << dump.output;
    EXPECT_EQ(dump.materials.size(), t.materials.size());
    std::map<std::string, std::pair<std::size_t, std::size_t>> theirs;
    for (const test::DumpedMesh& m : dump.meshes) theirs[m.name] = {m.points.size(), m.faces.size()};
    EXPECT_EQ(theirs, ours);
}

// ---- size on screen ----------------------------------------------------------------------------

// The slide scene's view, as the show leaves it for the model draw: perspective and look-at on
// the modelview matrix, the third scene's perspective on the projection matrix, projection current.
void slideSceneView(float cameraHeight, float elapsedSeconds) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(75.0, static_cast<double>(1.33333f), 1.0, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluPerspective(75.0, static_cast<double>(1.33333f), 1.0, 5000.0);
    const double h = cameraHeight;
    gluLookAt(0.0, h, 4000.0, h, -h, -250.0, 0.0, h, 0.0);
    glRotatef(45.0f, 0, 0, 1);
    glRotatef(70.0f, 1, 0, 0);
    glRotatef(elapsedSeconds * 32.0f, 10, 10, 10);
    glMatrixMode(GL_PROJECTION);
}

// Fraction of the screen's height between the topmost and lowest rows the duck touches.
double coveredHeight(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int low = height, high = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &pixels[4 * (static_cast<std::size_t>(y) * width + x)];
            if (p[0] | p[1] | p[2]) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
    }
    return high < low ? 0.0 : static_cast<double>(high - low + 1) / height;
}

TEST(Duck, CoversAboutAQuarterOfTheScreenHeightInTheSlideShow) {
    constexpr int viewWidth = 400, viewHeight = 300;
    ASSERT_TRUE(test::ensureHeadlessGl(viewWidth, viewHeight));
    MeshModel duck;
    duck.load(duckPath);
    ASSERT_EQ(duck.readReport().status, ReadStatus::Read);
    duck.position = Vec3{0, 0, -3};
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
    double sum = 0, smallest = 1, largest = 0;
    int views = 0;
    // A full turn of the spin (11.25 s) at the camera's lowest and highest points.
    for (float h : {20.0f, 340.0f}) {
        for (int step = 0; step < 16; ++step) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            slideSceneView(h, static_cast<float>(step) * 11.25f / 16);
            duck.draw();
            const double covered = coveredHeight(viewWidth, viewHeight);
            sum += covered;
            smallest = std::min(smallest, covered);
            largest = std::max(largest, covered);
            ++views;
        }
    }
    const double mean = sum / views;
    std::printf("duck height on screen: mean %.3f, from %.3f to %.3f of the screen\n", mean, smallest, largest);
    EXPECT_GT(mean, 0.2);
    EXPECT_LT(mean, 0.3);
    EXPECT_GT(smallest, 0.1);   // never vanishes or fills the screen as it tumbles
    EXPECT_LT(largest, 0.45);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace quillox
