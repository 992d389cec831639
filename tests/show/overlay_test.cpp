// The screen overlay on a real context: exact coverage of the viewport, what makes it vanish,
// and the state it leaves for the rest of the scene.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "scenes/scenes.h"
#include "tests/support/headless_gl.h"

namespace quillox {
namespace {

// Draws a white one-pixel texture through drawOverlay and reads the frame back, so coverage and
// brightness become plain byte counts. The fixture obtains the context, makes the texture and
// clears to black before a test body draws. GL state belongs to the context rather than to a
// Frame, so what one draw leaves behind, pixels included, is there for the next unless the test
// clears or resets it.
GLuint makeWhiteTexture() {
    const unsigned char white[3] = {255, 255, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete and texturing would not take effect.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
    return name;
}

// A snapshot of the screen, three bytes a pixel, starting at the bottom-left pixel and ending at
// the top-right one.
struct Frame {
    int width, height;
    std::vector<unsigned char> rgb;
    // Counts pixels by their red byte alone, which is enough because the texture and the clear
    // colours used here are grey or white.
    int count(unsigned char r) const {
        int n = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) n += rgb[i] == r;
        return n;
    }
};

Frame readFrame(int width, int height) {
    return Frame{width, height, test::readFrameRgb(width, height)};
}

// The parameter is the window size as (width, height).
class Overlay : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override {
        width = GetParam().first;
        height = GetParam().second;
        // The size goes in as a request and comes back as what the context really has, which the
        // check below compares with the parameter.
        ASSERT_TRUE(test::ensureHeadlessGl(&width, &height));
        // NOTE: one context a process. Under CTest every test runs in a process of its own and
        // gets its size; run directly, the sizes after the first would test nothing new.
        if (width != GetParam().first || height != GetParam().second)
            GTEST_SKIP() << "the context already has " << width << "x" << height << ", not " << GetParam().first
                         << "x" << GetParam().second << "; run this size in a process of its own";
        texture = makeWhiteTexture();
        // On black, a red byte of 255 can only have come from the overlay.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    int width = 0, height = 0;
    GLuint texture = 0;
};

TEST_P(Overlay, CoversExactlyTheViewport) {
    // Intensity 1, half-size 1, centre (0, 0), depth 0: the square spans -1 to 1 on both axes.
    drawOverlay(texture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    const Frame frame = readFrame(width, height);
    EXPECT_EQ(frame.count(255), width * height) << "every pixel, corners included";
}

TEST_P(Overlay, QuarterSquareCoversTheTopRightQuadrant) {
    // Centre (0.5, 0.5), half-size 0.5: the top-right quarter of the screen, whatever its shape
    // (within a row and a column of rasterisation on odd sizes).
    drawOverlay(texture, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f);
    const Frame frame = readFrame(width, height);
    // At 37x91 a quarter is 841.75 pixels and the tolerance 65; 18 or 19 columns by 45 or 46 rows
    // give 810 to 874, all within it.
    EXPECT_NEAR(frame.count(255), (width * height) / 4.0, (width + height) / 2.0 + 1.0);
    EXPECT_EQ(frame.rgb[0], 0) << "bottom-left stays clear";
    // The red byte of the last pixel.
    EXPECT_EQ(frame.rgb[frame.rgb.size() - 3], 255) << "top-right is covered";
}

TEST_P(Overlay, DrawsNothingOffScreenOutsideTheDepthRangeOrCulled) {
    struct Case {
        const char* what;
        float centreX, depth;
        GLenum cull;   // 0: culling off
        int covered;   // -1: whole viewport
    };
    // With half-size 1, a centre at x = -2 spans -3 to -1 and only touches the left edge. Depths
    // of 1.5 and -1.5 lie outside the -1 to 1 range. The last two rows pin the winding: the
    // overlay is a back face, so it survives culling of front faces and vanishes when back faces
    // are culled.
    const Case cases[] = {
        {"off screen to the left", -2.0f, 0.0f, 0, 0},
        {"beyond the far plane", 0.0f, 1.5f, 0, 0},
        {"before the near plane", 0.0f, -1.5f, 0, 0},
        {"back faces culled", 0.0f, 0.0f, GL_BACK, 0},
        {"front faces culled", 0.0f, 0.0f, GL_FRONT, -1},
    };
    for (const Case& c : cases) {
        // The overlay adds to what is there, so white left by an earlier case would be counted
        // again.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (c.cull != 0) {
            glEnable(GL_CULL_FACE);
            glCullFace(c.cull);
        }
        drawOverlay(texture, 1.0f, 1.0f, c.centreX, 0.0f, c.depth);
        // Culling must be off again for the read-back's next case, since a cull value of 0 leaves
        // the state untouched.
        glDisable(GL_CULL_FACE);
        const int expected = c.covered < 0 ? width * height : c.covered;
        EXPECT_EQ(readFrame(width, height).count(255), expected) << c.what;
    }
}

// The three draws build up on one another without a clear between them, so their order matters.
TEST_P(Overlay, AddsScaledByIntensity) {
    // 0.25 * 255 is 63.75, stored as about 64.
    glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawOverlay(texture, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(readFrame(width, height).rgb[0], 64, 1) << "intensity 0 adds nothing";
    drawOverlay(texture, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f);
    // Half of white adds about 128 to the 64 already there, giving 192; the tolerance of 2 allows
    // for rounding in both steps.
    EXPECT_NEAR(readFrame(width, height).rgb[0], 64 + 128, 2);
    // 192 + 255 exceeds the byte range and clamps to 255.
    drawOverlay(texture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(readFrame(width, height).rgb[0], 255) << "saturates at white";
}

TEST_P(Overlay, LeavesTheStateItsCallersRelyOn) {
    // Both matrices get recognisable values, so a stack the overlay failed to restore would show.
    // The mode is left at modelview, which makes the projection mode found afterwards the
    // overlay's own doing.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2.0f, 2.0f, 2.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    drawOverlay(texture, 0.75f, 1.0f, 0.0f, 0.0f, 0.0f);

    GLint mode = 0, source = 0, destination = 0, bound = 0;
    GLboolean depthWrites = GL_FALSE;
    GLfloat colour[4] = {}, projection[16] = {}, modelview[16] = {};
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE);
    // Texturing is switched off, yet the texture stays bound: a caller that enables it again
    // without binding gets the overlay's picture.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_TRUE(depthWrites);
    // The intensity stays behind as the current colour in all four components, alpha included.
    for (float c : colour) EXPECT_FLOAT_EQ(c, 0.75f);
    // Matrices are column-major: element 0 is the x scale, elements 12 and 14 the x and z
    // translation.
    EXPECT_FLOAT_EQ(projection[0], 2.0f) << "projection restored";
    EXPECT_FLOAT_EQ(modelview[12], 1.0f) << "modelview restored";
    EXPECT_FLOAT_EQ(modelview[14], 3.0f);
}

// Every test above runs once per size: a small 4:3 window, a tall one with odd sides, where halves
// fall inside a pixel, and a large 4:3 one.
INSTANTIATE_TEST_SUITE_P(WindowSizes, Overlay,
                         ::testing::Values(std::make_pair(64, 48), std::make_pair(37, 91), std::make_pair(800, 600)));

} // namespace
} // namespace quillox
