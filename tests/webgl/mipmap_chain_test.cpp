// The web build's mipmap maker against the real GLU: every level of what gluBuild2DMipmaps
// uploads in a Mesa context, read back, must equal our bytes exactly.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/webgl/mipmap_chain.h"
#include "tests/support/headless_gl.h"

namespace {

using quillox::webgl::MipmapScratch;
using quillox::webgl::MipmapSource;

struct Level {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
};

void keepLevel(void* context, int, int width, int height, const std::uint8_t* pixels) {
    auto* levels = static_cast<std::vector<Level>*>(context);
    levels->push_back({width, height, std::vector<std::uint8_t>(pixels, pixels + width * height * 3)});
}

// Noise with smooth areas: the box filter's fractions show up on noise, the rounding on flat runs.
std::vector<std::uint8_t> testPicture(int width, int height, std::size_t rowBytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            bytes[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x)] =
                (x / 3 + y) % 7 == 0 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(x * 5 + y * 3);
    return bytes;
}

TEST(MipmapChain, BaseSideRoundsUpOnlyFromThreeQuarters) {
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {98, 128}, {255, 256}, {343, 256},
                            {365, 256}, {427, 512}, {450, 512}, {480, 512}, {600, 512}, {640, 512},
                            {657, 512}, {767, 512}, {768, 1024}, {800, 1024}};
    for (const auto& c : cases) EXPECT_EQ(quillox::webgl::mipmapBaseSide(c[0]), c[1]) << "side " << c[0];
}

// The sizes of the show's own pictures, plus small odd ones and a padded row (alignment 4).
TEST(MipmapChain, EveryLevelEqualsTheDesktopGlu) {
    ASSERT_TRUE(quillox::test::ensureHeadlessGl());
    const struct {
        int width, height, alignment;
        GLenum format;
    } cases[] = {{2, 2, 1, GL_RGB},     {1, 1, 4, GL_BGR},     {5, 3, 4, GL_BGR},     {114, 110, 4, GL_BGR},
                 {255, 98, 4, GL_BGR},  {365, 343, 4, GL_BGR}, {640, 427, 4, GL_BGR}, {600, 450, 4, GL_BGR},
                 {800, 657, 4, GL_BGR}, {256, 256, 4, GL_BGR}, {1, 7, 1, GL_RGB},     {9, 1, 1, GL_RGB}};
    MipmapScratch scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::size_t rowBytes = (static_cast<std::size_t>(c.width) * 3 + static_cast<std::size_t>(c.alignment - 1)) /
                                     static_cast<std::size_t>(c.alignment) * static_cast<std::size_t>(c.alignment);
        const std::vector<std::uint8_t> picture = testPicture(c.width, c.height, rowBytes, static_cast<unsigned>(c.width * 31 + c.height));

        std::vector<Level> ours;
        MipmapSource source{picture.data(), c.width, c.height, 3, rowBytes};
        ASSERT_TRUE(quillox::webgl::buildMipmapChain(source, &scratch, keepLevel, &ours));

        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
        ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, c.width, c.height, c.format, GL_UNSIGNED_BYTE, picture.data()), 0);
        for (std::size_t level = 0; level < ours.size(); ++level) {
            GLint width = 0, height = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, static_cast<GLint>(level), GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, static_cast<GLint>(level), GL_TEXTURE_HEIGHT, &height);
            ASSERT_EQ(width, ours[level].width) << "level " << level;
            ASSERT_EQ(height, ours[level].height) << "level " << level;
            std::vector<std::uint8_t> desktop(static_cast<std::size_t>(width * height * 3));
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), c.format, GL_UNSIGNED_BYTE, desktop.data());
            std::size_t differing = 0, first = 0;
            for (std::size_t i = 0; i < desktop.size(); ++i)
                if (desktop[i] != ours[level].pixels[i] && differing++ == 0) first = i;
            EXPECT_EQ(differing, 0u) << "level " << level << ", first at byte " << first << ": desktop "
                                     << int(desktop[first]) << ", ours " << int(ours[level].pixels[first]);
        }
        GLint more = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, static_cast<GLint>(ours.size()), GL_TEXTURE_WIDTH, &more);
        EXPECT_EQ(more, 0) << "the desktop made more levels than we did";
        glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MipmapChain, RefusesWhatItCannotMake) {
    MipmapScratch scratch;
    std::vector<Level> ours;
    const std::uint8_t pixel[4] = {};
    EXPECT_FALSE(quillox::webgl::buildMipmapChain({nullptr, 1, 1, 3, 3}, &scratch, keepLevel, &ours));
    EXPECT_FALSE(quillox::webgl::buildMipmapChain({pixel, 0, 1, 3, 3}, &scratch, keepLevel, &ours));
    EXPECT_FALSE(quillox::webgl::buildMipmapChain({pixel, 2, 1, 3, 3}, &scratch, keepLevel, &ours));
    EXPECT_FALSE(quillox::webgl::buildMipmapChain({pixel, 1, 1, 5, 5}, &scratch, keepLevel, &ours));
    EXPECT_TRUE(ours.empty());
}

// Kept levels are handed over exactly as made; a source changed in place, or another picture at
// another address, is made anew and not mistaken for the kept one.
TEST(MipmapChain, KeptLevelsEqualFreshOnesAndFollowChangedBytes) {
    MipmapScratch scratch;
    const int width = 365;
    const int height = 343;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bytes = testPicture(width, height, rowBytes, 7);
    const MipmapSource source{bytes.data(), width, height, 3, rowBytes};
    const auto levelsOf = [&](bool kept) {
        std::vector<Level> levels;
        const bool made = kept ? quillox::webgl::buildKeptMipmapChain(source, &scratch, keepLevel, &levels)
                               : quillox::webgl::buildMipmapChain(source, &scratch, keepLevel, &levels);
        EXPECT_TRUE(made);
        return levels;
    };
    const auto same = [](const std::vector<Level>& a, const std::vector<Level>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].pixels != b[i].pixels) return false;
        return true;
    };

    ASSERT_TRUE(quillox::webgl::keepMipmapChain(source, &scratch));
    const std::vector<Level> fresh = levelsOf(false);
    EXPECT_EQ(fresh.size(), 9u);   // 256x256 down to 1x1
    EXPECT_TRUE(same(levelsOf(true), fresh));

    // Changed in place (one byte in the last row): the kept levels no longer belong to it.
    bytes[rowBytes * (height - 1) + 5] ^= 0xff;
    const std::vector<Level> changed = levelsOf(false);
    EXPECT_FALSE(same(changed, fresh));
    EXPECT_TRUE(same(levelsOf(true), changed));
    // Kept again, the new levels are handed over.
    ASSERT_TRUE(quillox::webgl::keepMipmapChain(source, &scratch));
    EXPECT_TRUE(same(levelsOf(true), changed));
    quillox::webgl::forgetKeptMipmapChains();
}

// A kept chain found once is sent later from its own copy: the page's show notes a picture at the
// start and uploads it frames later, whatever became of the caller's bytes meanwhile. Finding it
// follows a change anywhere in a row's pixels: in the eight-byte steps of the digest and in the
// row's last bytes, which do not fill a step (365 pixels are 1095 bytes), but not in the padding.
TEST(MipmapChain, KeptChainIsFoundOnlyForItsBytesAndSentFromItsOwnCopy) {
    MipmapScratch scratch;
    const int width = 365;
    const int height = 343;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bytes = testPicture(width, height, rowBytes, 11);
    const MipmapSource source{bytes.data(), width, height, 3, rowBytes};
    EXPECT_EQ(quillox::webgl::findKeptMipmapChain(source), nullptr) << "nothing kept yet";

    std::vector<Level> fresh;
    ASSERT_TRUE(quillox::webgl::buildMipmapChain(source, &scratch, keepLevel, &fresh));
    ASSERT_TRUE(quillox::webgl::keepMipmapChain(source, &scratch));
    const quillox::webgl::KeptMipmapChain* chain = quillox::webgl::findKeptMipmapChain(source);
    ASSERT_NE(chain, nullptr);
    std::size_t freshBytes = 0;
    for (const Level& level : fresh) freshBytes += level.pixels.size();
    EXPECT_EQ(quillox::webgl::keptMipmapChainBytes(*chain), freshBytes);

    const struct {
        const char* where;
        std::size_t offset;
        bool found;
    } changes[] = {
        {"a step's byte, first row", 9, false},
        {"the row's last byte, outside every step", static_cast<std::size_t>(width) * 3 - 1, false},
        {"the padding after a row", static_cast<std::size_t>(width) * 3, true},
    };
    for (const auto& change : changes) {
        bytes[rowBytes * 100 + change.offset] ^= 0x5a;
        EXPECT_EQ(quillox::webgl::findKeptMipmapChain(source) != nullptr, change.found) << change.where;
        bytes[rowBytes * 100 + change.offset] ^= 0x5a;
    }

    // The caller's bytes gone: the chain still sends the levels it kept.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    std::vector<Level> sent;
    quillox::webgl::sendKeptMipmapChain(*chain, keepLevel, &sent);
    ASSERT_EQ(sent.size(), fresh.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].width, fresh[i].width);
        EXPECT_EQ(sent[i].height, fresh[i].height);
        EXPECT_TRUE(sent[i].pixels == fresh[i].pixels) << "level " << i;
    }
    quillox::webgl::forgetKeptMipmapChains();
}

// Two changes in one row, in the top byte of two eight-byte steps (bytes 7 and 15), whatever the
// two new values: a digest whose steps only carry upwards lets the second cancel the first for
// some of them, and the changed source would pass for the kept one.
TEST(MipmapChain, TwoChangesInOneRowAreNeverTakenForTheKeptSource) {
    MipmapScratch scratch;
    const int width = 8;
    const int height = 2;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> bytes = testPicture(width, height, rowBytes, 5);
    const MipmapSource source{bytes.data(), width, height, 3, rowBytes};
    ASSERT_TRUE(quillox::webgl::keepMipmapChain(source, &scratch));
    const std::uint8_t first = bytes[7];
    const std::uint8_t second = bytes[15];
    int takenForKept = 0;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            if (a == first || b == second) continue;
            bytes[7] = static_cast<std::uint8_t>(a);
            bytes[15] = static_cast<std::uint8_t>(b);
            if (quillox::webgl::findKeptMipmapChain(source) != nullptr) ++takenForKept;
        }
    EXPECT_EQ(takenForKept, 0) << "of 65025 pairs of changes";
    bytes[7] = first;
    bytes[15] = second;
    EXPECT_NE(quillox::webgl::findKeptMipmapChain(source), nullptr);
    quillox::webgl::forgetKeptMipmapChains();
}

} // namespace

// A picture the page is still fetching: the handle a texture takes before the pixels arrive is the
// one that sends them once they have, and a picture given up stays without levels.
TEST(MipmapChain, AwaitedChainGetsItsLevelsInPlaceOrIsGivenUp) {
    MipmapScratch scratch;
    const int width = 37;
    const int height = 21;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::vector<std::uint8_t> picture = testPicture(width, height, rowBytes, 7);
    std::vector<std::uint8_t> place(picture.size(), 0);
    const MipmapSource source{place.data(), width, height, 3, rowBytes};

    ASSERT_TRUE(quillox::webgl::awaitMipmapChain(source));
    const quillox::webgl::KeptMipmapChain* awaited = quillox::webgl::findKeptMipmapChain(source);
    ASSERT_NE(awaited, nullptr);
    EXPECT_TRUE(quillox::webgl::keptMipmapChainAwaited(*awaited));
    EXPECT_FALSE(quillox::webgl::keptMipmapChainHasLevels(*awaited));
    EXPECT_EQ(quillox::webgl::keptMipmapChainBytes(*awaited), 0u);

    // The pixels arrive in the same place.
    std::copy(picture.begin(), picture.end(), place.begin());
    ASSERT_TRUE(quillox::webgl::keepMipmapChain(source, &scratch));
    EXPECT_EQ(quillox::webgl::findKeptMipmapChain(source), awaited) << "the waiting handle is the kept chain";
    EXPECT_FALSE(quillox::webgl::keptMipmapChainAwaited(*awaited));
    std::vector<Level> fresh, sent;
    ASSERT_TRUE(quillox::webgl::buildMipmapChain(source, &scratch, keepLevel, &fresh));
    quillox::webgl::sendKeptMipmapChain(*awaited, keepLevel, &sent);
    ASSERT_EQ(sent.size(), fresh.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(sent[i].pixels == fresh[i].pixels) << "level " << i;

    // Another that never comes.
    std::vector<std::uint8_t> lost(picture.size(), 0);
    const MipmapSource lostSource{lost.data(), width, height, 3, rowBytes};
    ASSERT_TRUE(quillox::webgl::awaitMipmapChain(lostSource));
    const quillox::webgl::KeptMipmapChain* lostChain = quillox::webgl::findKeptMipmapChain(lostSource);
    quillox::webgl::giveUpMipmapChain(lostSource);
    EXPECT_EQ(quillox::webgl::findKeptMipmapChain(lostSource), lostChain);
    EXPECT_FALSE(quillox::webgl::keptMipmapChainAwaited(*lostChain));
    EXPECT_FALSE(quillox::webgl::keptMipmapChainHasLevels(*lostChain));
    quillox::webgl::forgetKeptMipmapChains();
}
