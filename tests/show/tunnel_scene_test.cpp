// The fog tunnel on a real context: the shape of its grid (a mouth that holds still, rings that
// narrow with depth), what the viewer sees through fog and the closing card, and what it leaves.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "scenes/scenes.h"
#include "scenes/tunnel_scene.h"
#include "tests/support/headless_gl.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

constexpr double pi = 3.14159265358979323846;

TEST(TunnelGrid, MouthHoldsStillAndRingsNarrowWithDepth) {
    ASSERT_TRUE(test::ensureHeadlessGl(160, 120));
    for (const float t : {0.0f, 0.37f, 27.3f, 123.45f, 4000.0f}) {
        drawTunnel(t);
        const double w = static_cast<double>(t * 45.0f);
        for (int i = 0; i < tunnelColumns; ++i) {
            const float* mouth = tunnelGridPoint(i, 0);
            const double angle = i * pi / 6.0;
            EXPECT_NEAR(mouth[0], 3.0 * std::cos(angle), 2e-5) << "t " << t << " column " << i;
            EXPECT_NEAR(mouth[1], 3.0 * std::sin(angle) + 0.5 * std::cos(w / 25.0), 2e-5)
                << "t " << t << " column " << i << ": the mouth sways by half a unit";
        }
        for (int j = 0; j < tunnelRows; ++j) {
            // Opposite columns are one diameter apart; the waves move a whole ring together.
            const double radius = 3.0 - j / 12.0;
            for (int i = 0; i < 6; ++i) {
                const float* a = tunnelGridPoint(i, j);
                const float* b = tunnelGridPoint(i + 6, j);
                EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1]), 2.0 * radius, 2e-5) << "row " << j;
            }
            // 450 degrees around: the last three columns lie on the first three.
            for (int i = 12; i < tunnelColumns; ++i) {
                EXPECT_NEAR(tunnelGridPoint(i, j)[0], tunnelGridPoint(i - 12, j)[0], 2e-5);
                EXPECT_NEAR(tunnelGridPoint(i, j)[1], tunnelGridPoint(i - 12, j)[1], 2e-5);
            }
            EXPECT_EQ(tunnelGridPoint(5, j)[2], static_cast<float>(-2 * j));
        }
    }
}

// Both textures as if their bitmaps had failed: name 0, which the test gives a plain grey image.
constexpr int grey = 100;
void makeDefaultTextureGrey() {
    const unsigned char texel[3] = {grey, grey, grey};
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
}

TEST(TunnelScene, InnerWallsFadeIntoFogUnderTheCard) {
    int width = 160, height = 120;
    ASSERT_TRUE(test::ensureHeadlessGl(&width, &height));
    makeDefaultTextureGrey();

    for (const float t : {5.0f, 131.7f}) {
        elapsedTime.store(t);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        tunnelSceneDraw();

        const std::vector<unsigned char> rgb = test::readFrameRgb(width, height);
        std::vector<float> depth(static_cast<size_t>(width * height));
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());

        // Every pixel: the grey wall, faded linearly to black between eye distances 10 and 20,
        // plus the grey card added on top.
        int walls = 0, near = 0, fogged = 0, wrong = 0;
        for (size_t p = 0; p < depth.size(); ++p) {
            const unsigned char* colour = &rgb[p * 3];
            if (colour[0] != colour[1] || colour[1] != colour[2]) ++wrong;
            if (depth[p] >= 1.0f) {
                if (colour[0] != grey) ++wrong;   // black clear plus the card
                continue;
            }
            ++walls;
            const double ndc = 2.0 * depth[p] - 1.0;
            const double distance = 2.0 * 5000.0 / (5001.0 - ndc * 4999.0);
            const double fog = std::clamp((20.0 - distance) / 10.0, 0.0, 1.0);
            near += distance < 10.0;
            fogged += distance > 20.0;
            if (std::abs(colour[0] - (grey + grey * fog)) > 3.0) ++wrong;
        }
        EXPECT_GT(walls, width * height * 9 / 10) << "back-face culling keeps the inner walls, t " << t;
        EXPECT_GT(near, 0) << "the walls near the mouth are seen unfogged, t " << t;
        EXPECT_GT(fogged, 0) << "the depths are lost in fog, t " << t;
        EXPECT_EQ(wrong, 0) << "t " << t;
    }
}

TEST(TunnelScene, LooksThroughItsOwnPerspectiveAndSwitchesOffWhatItUsed) {
    ASSERT_TRUE(test::ensureHeadlessGl(160, 120));
    elapsedTime.store(130.0f);
    glEnable(GL_LINE_SMOOTH);
    tunnelSceneDraw();

    GLdouble projection[16] = {}, view[16] = {};
    GLfloat clear[4] = {};
    GLint mode = 0;
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, view);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    const double focal = 1.0 / std::tan(32.5 * pi / 180.0);   // 65 degrees of view
    EXPECT_NEAR(projection[5], focal, 1e-6);
    EXPECT_NEAR(projection[0], focal / 1.33333, 1e-5) << "the fixed aspect, whatever the window";
    EXPECT_NEAR(projection[14], -2.0 * 5000.0 / 4999.0, 1e-6);
    EXPECT_NEAR(view[14], -2.0, 1e-6) << "the eye 2 units before the mouth";
    EXPECT_EQ(mode, GL_PROJECTION);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(clear[c], 0.0f) << "cleared to black";
    for (GLenum capability : {GL_FOG, GL_DEPTH_TEST, GL_CULL_FACE, GL_LINE_SMOOTH, GL_TEXTURE_2D, GL_BLEND})
        EXPECT_FALSE(glIsEnabled(capability)) << std::hex << capability;
}

// Last in this file: it gives the scene its real pictures for the rest of the process.
TEST(TunnelScene, LoadsWallTextureThenClosingCard) {
    ASSERT_TRUE(test::ensureHeadlessGl(160, 120));
    GLuint before = 0;
    glGenTextures(1, &before);
    tunnelSceneInit();
    elapsedTime.store(125.0f);
    tunnelSceneDraw();
    GLint card = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &card);
    // Names come in increasing order: the wall's is the first after ours, the card's the next.
    EXPECT_EQ(static_cast<GLuint>(card), before + 2) << "the card is the second texture made";
}

} // namespace
} // namespace quillox
