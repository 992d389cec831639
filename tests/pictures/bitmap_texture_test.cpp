// loadBitmapTexture on a real OpenGL context (Mesa, offscreen): the texels, their orientation,
// the state left behind, and the failures that must give 0.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "assets/bitmap_texture.h"
#include "resources/bitmap_ids.h"
#include "tests/pictures/bitmap_fixture.h"
#include "tests/support/headless_gl.h"

namespace quillox::test {
namespace {

// Uploads bitmaps as textures on an offscreen OpenGL context and reads the result back through
// OpenGL queries. SetUp puts the binding, the texturing switch and the unpack alignment into a
// known state before each test, and TearDown requires that no OpenGL error is pending. A
// successful load leaves its texture bound, and levelSide and readLevel look only at the bound
// texture, so a test must load first and read before anything else is bound.
class BitmapTexture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ensureHeadlessGl()) GTEST_SKIP() << "no OpenGL context";
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        // 1 differs from both the OpenGL default and the 4 a successful load leaves, so later
        // checks can tell whether the loader changed it.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

// A level that does not exist reports a width of 0, which the loops over mipmap levels use as
// their end mark.
GLint levelSide(int level, GLenum which) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &value);
    return value;
}

// Texels of one level of the bound texture as RGBA bytes, row 0 being t = 0.
std::vector<std::uint8_t> readLevel(int level) {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(levelSide(level, GL_TEXTURE_WIDTH) * levelSide(level, GL_TEXTURE_HEIGHT) * 4));
    // Packs rows without padding, matching the buffer size of exactly width * height * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

TEST_F(BitmapTexture, FlatColoursReadBackExactlyAtEveryLevel) {
    struct Case { unsigned id; std::uint8_t r, g, b; };
    for (const Case& c : {Case{greyPixelBitmap, 55, 55, 55}, Case{tintPixelBitmap, 238, 243, 245}}) {
        SCOPED_TRACE(c.id);
        const unsigned name = loadBitmapTexture(c.id);
        ASSERT_NE(name, 0u);
        int levels = 0;
        // Stops at the first level without a width and counts the levels on the way, so every
        // level of the chain is compared.
        for (int level = 0; levelSide(level, GL_TEXTURE_WIDTH) > 0; ++level, ++levels) {
            const std::vector<std::uint8_t> texels = readLevel(level);
            for (std::size_t i = 0; i < texels.size(); i += 4) {
                EXPECT_EQ(texels[i], c.r);
                EXPECT_EQ(texels[i + 1], c.g);
                EXPECT_EQ(texels[i + 2], c.b);
                // A 24-bit file stores no alpha; OpenGL fills in 1.0, which reads back as 255.
                EXPECT_EQ(texels[i + 3], 255) << "alpha is 1";
            }
        }
        EXPECT_EQ(levels, 1) << "a 1 x 1 bitmap is its whole mipmap chain";
    }
}

TEST_F(BitmapTexture, OddRowLengthUploadsWithoutSkew) {
    // 365 x 3 bytes per row is 1 byte short of a multiple of 4: read with the wrong alignment,
    // each row would slide one more byte and the colours would rotate through the channels.
    const Bgr left{20, 200, 90}, right{230, 40, 150};
    // NOTE: both sides are rescaled, as in every picture of the show; GLU's rescaling of one side
    // only leaves the last row black, which is GLU's business, not ours.
    const std::vector<std::uint8_t> bytes = makeBitmap24(365, 343, [&](int x, int) { return x < 182 ? left : right; });
    const unsigned name = makeBitmapTexture(bytes.data(), bytes.size());
    ASSERT_NE(name, 0u);
    ASSERT_EQ(levelSide(0, GL_TEXTURE_WIDTH), 256) << "rescaled to a power of two";
    ASSERT_EQ(levelSide(0, GL_TEXTURE_HEIGHT), 256);
    const std::vector<std::uint8_t> texels = readLevel(0);
    for (int row : {0, 128, 255}) {
        SCOPED_TRACE(row);
        const std::uint8_t* r = texels.data() + static_cast<std::size_t>(row) * 256 * 4;
        // The sampled columns stay several texels away from the colour change, where scaling mixes
        // the two colours. The tolerance of 1 leaves room for rounding.
        for (int x : {2, 60, 120}) {
            EXPECT_NEAR(r[x * 4 + 0], left.r, 1);
            EXPECT_NEAR(r[x * 4 + 1], left.g, 1);
            EXPECT_NEAR(r[x * 4 + 2], left.b, 1);
        }
        for (int x : {136, 200, 253}) {
            EXPECT_NEAR(r[x * 4 + 0], right.r, 1);
            EXPECT_NEAR(r[x * 4 + 1], right.g, 1);
            EXPECT_NEAR(r[x * 4 + 2], right.b, 1);
        }
    }
}

TEST_F(BitmapTexture, BottomRowBecomesTZero) {
    const Bgr bottom{0, 0, 255}, top{255, 0, 0};
    // 4 x 4 is already a power of two, so no rescaling blends the two halves. Bgr lists blue
    // first: bottom is red and top is blue.
    const std::vector<std::uint8_t> bytes = makeBitmap24(4, 4, [&](int, int y) { return y < 2 ? bottom : top; });
    ASSERT_NE(makeBitmapTexture(bytes.data(), bytes.size()), 0u);
    const std::vector<std::uint8_t> texels = readLevel(0);
    EXPECT_EQ(texels[0], 255) << "first texel row is red";
    EXPECT_EQ(texels[2], 0);
    // The last texel starts 4 bytes before the end, so size - 4 is its red byte and size - 2 its
    // blue one.
    EXPECT_EQ(texels[texels.size() - 4], 0) << "last texel row is blue";
    EXPECT_EQ(texels[texels.size() - 2], 255);
}

TEST_F(BitmapTexture, ShowPicturesBecomePowerOfTwoTexturesWithFullChains) {
    struct Case { unsigned id; GLint width, height; };
    // GLU rounds each side to the nearest power of two.
    for (const Case& c : {Case{beerLabelPhotoBitmap, 256, 256}, Case{musiciansPhotoBitmap, 512, 512}, Case{stagePhotoBitmap, 1024, 512}, Case{portraitFrameBitmap, 1024, 512},
                          Case{balconyPhotoBitmap, 512, 512}, Case{smileyBitmap, 128, 128}}) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(loadBitmapTexture(c.id), 0u);
        EXPECT_EQ(levelSide(0, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(levelSide(0, GL_TEXTURE_HEIGHT), c.height);
        int last = 0;
        while (levelSide(last + 1, GL_TEXTURE_WIDTH) > 0) ++last;
        // The longer side decides the length of the chain. At 1024 x 512 the height reaches 1 at
        // level 9 and stays there until the width does at level 10.
        EXPECT_EQ(levelSide(last, GL_TEXTURE_WIDTH), 1);
        EXPECT_EQ(levelSide(last, GL_TEXTURE_HEIGHT), 1);
    }
}

TEST_F(BitmapTexture, LeavesTheNewTextureBoundWithItsFiltersAndAlignment) {
    GLuint other = 0;
    glGenTextures(1, &other);
    // Another texture is bound beforehand, so the binding check below cannot pass unless the load
    // itself bound the new one.
    glBindTexture(GL_TEXTURE_2D, other);
    // Both states are tried because a loader that switched texturing on or off for good would
    // still look right in one of them.
    for (bool texturing : {false, true}) {
        if (texturing) glEnable(GL_TEXTURE_2D);
        else glDisable(GL_TEXTURE_2D);
        const unsigned name = loadBitmapTexture(smileyBitmap);
        ASSERT_NE(name, 0u);
        GLint bound = 0, alignment = 0, minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        EXPECT_EQ(static_cast<unsigned>(bound), name);
        // SetUp left 1 here, so in the first pass a 4 can only come from the load.
        EXPECT_EQ(alignment, 4);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        EXPECT_EQ(wrapS, GL_REPEAT);
        EXPECT_EQ(wrapT, GL_REPEAT);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), texturing ? GL_TRUE : GL_FALSE) << "texturing left as it was";
    }
    glDisable(GL_TEXTURE_2D);
}

TEST_F(BitmapTexture, TwoLoadsOfOneIdGiveTwoNamesWithTheSameImage) {
    const unsigned first = loadBitmapTexture(smileyBitmap);
    // Has to be read before the second load, which binds its own texture and would make readLevel
    // return that one.
    const std::vector<std::uint8_t> firstTexels = readLevel(0);
    const unsigned second = loadBitmapTexture(smileyBitmap);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(readLevel(0), firstTexels);
}

TEST_F(BitmapTexture, MissingOrUnusableBitmapsGiveZeroAndTouchNothing) {
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    EXPECT_EQ(loadBitmapTexture(0), 0u);
    EXPECT_EQ(loadBitmapTexture(100), 0u);
    EXPECT_EQ(loadBitmapTexture(dialogBannerBitmap), 0u) << "the 16-bit banner is no texture";
    std::vector<std::uint8_t> cut = makeBitmap24(8, 8, [](int, int) { return Bgr{1, 2, 3}; });
    // Rows of 8 pixels are 24 bytes and need no padding, so the 5 missing bytes are real pixel
    // data.
    cut.resize(cut.size() - 5);
    EXPECT_EQ(makeBitmapTexture(cut.data(), cut.size()), 0u);
    EXPECT_EQ(makeBitmapTexture(nullptr, 0), 0u);
    GLint bound = 0, alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The earlier texture is still bound and the alignment is still the 1 from SetUp: a refused
    // bitmap must not leave half of the upload state behind.
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    EXPECT_EQ(alignment, 1);
}

} // namespace
} // namespace quillox::test
