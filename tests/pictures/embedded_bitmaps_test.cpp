// The bitmaps built into the program: every id the show loads, at its size and depth, and the
// reader that turns file bytes into pixel rows.
#include <gtest/gtest.h>

#include "assets/bitmap_texture.h"
#include "platform/embedded_bitmaps.h"
#include "resources/bitmap_ids.h"
#include "tests/pictures/bitmap_fixture.h"

namespace quillox::test {
namespace {

// Looks up the built-in bitmaps by id, checks their raw header fields against a table, and runs
// readBitmap24 on them and on small files made here. findEmbeddedBitmap hands out a pointer to
// whole file bytes and their size; readBitmap24 then checks the headers and gives the width, the
// height and a pointer to the first pixel row inside those same bytes. The bytes must therefore
// outlive the BitmapPixels that points into them. The malformed files all start from one sound
// file and spoil it in a single way.
struct ExpectedBitmap {
    unsigned id;
    int width;
    int height;
    int bitsPerPixel;
};

// The dialog banner is the only entry that is not 24-bit.
const ExpectedBitmap showBitmaps[] = {
    {greyPixelBitmap, 1, 1, 24},     {musiciansPhotoBitmap, 600, 450, 24}, {titleWordBitmap, 512, 512, 24}, {tintPixelBitmap, 1, 1, 24},
    {cloudPatternBitmap, 256, 256, 24}, {portraitFrameBitmap, 800, 657, 24}, {dialogBannerBitmap, 255, 98, 16},  {beerLabelPhotoBitmap, 365, 343, 24},
    {competitionsCardBitmap, 512, 512, 24}, {eventCardBitmap, 512, 512, 24}, {closingCardBitmap, 512, 512, 24}, {earlierEventsSlideBitmap, 800, 600, 24},
    {longTablePhotoBitmap, 640, 480, 24}, {snackTablePhotoBitmap, 640, 480, 24}, {bigScreenPhotoBitmap, 800, 600, 24}, {standingHallPhotoBitmap, 640, 480, 24},
    {monitorThrowPhotoBitmap, 640, 480, 24}, {stagePhotoBitmap, 800, 600, 24}, {balconyPhotoBitmap, 640, 427, 24}, {smileyBitmap, 114, 110, 24},
};

TEST(EmbeddedBitmaps, EveryShowBitmapHasItsSizeAndDepth) {
    for (const ExpectedBitmap& expected : showBitmaps) {
        SCOPED_TRACE(expected.id);
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        ASSERT_TRUE(findEmbeddedBitmap(expected.id, &bytes, &size));
        // The field readers below do no bounds check, so the 54 header bytes must be there before
        // any of them runs.
        ASSERT_GE(size, 54u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(getU32(bytes, 2), size) << "file size field";
        EXPECT_EQ(static_cast<std::int32_t>(getU32(bytes, 18)), expected.width);
        EXPECT_EQ(static_cast<std::int32_t>(getU32(bytes, 22)), expected.height) << "positive: bottom row first";
        EXPECT_EQ(getU16(bytes, 26), 1u);
        EXPECT_EQ(getU16(bytes, 28), expected.bitsPerPixel);
        EXPECT_EQ(getU32(bytes, 30), 0u) << "uncompressed";
        // Rows are padded to a multiple of 4 bytes: 365 pixels at 24 bits are 1095 bytes, stored
        // as 1096, and the 255 pixels of the 16-bit banner are 510, stored as 512.
        const std::size_t rowBytes = (static_cast<std::size_t>(expected.width) * expected.bitsPerPixel / 8 + 3) / 4 * 4;
        // The rows must fill the file exactly from the pixel offset to its end, with nothing after
        // them.
        EXPECT_EQ(size - getU32(bytes, 10), rowBytes * static_cast<std::size_t>(expected.height));
        BitmapPixels pixels;
        // The result must be false for the 16-bit banner, even though its headers are otherwise
        // consistent.
        EXPECT_EQ(readBitmap24(bytes, size, &pixels), expected.bitsPerPixel == 24);
    }
}

TEST(EmbeddedBitmaps, FlatColoursHoldTheirExactPixel) {
    struct Case { unsigned id; Bgr colour; };
    // Colours are given in file order, blue first: the tint 245, 243, 238 is red 238, green 243,
    // blue 245 in a texture.
    for (const Case& c : {Case{greyPixelBitmap, {55, 55, 55}}, Case{tintPixelBitmap, {245, 243, 238}}}) {
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        ASSERT_TRUE(findEmbeddedBitmap(c.id, &bytes, &size));
        BitmapPixels pixels;
        ASSERT_TRUE(readBitmap24(bytes, size, &pixels));
        EXPECT_EQ(pixels.rows[0], c.colour.b);
        EXPECT_EQ(pixels.rows[1], c.colour.g);
        EXPECT_EQ(pixels.rows[2], c.colour.r);
    }
}

TEST(EmbeddedBitmaps, UnknownIdsAreNotFoundAndOutputsStayUntouched) {
    // 65536 + 101 has 101 in its low 16 bits, so a lookup that cut the id down to 16 bits would
    // search for 101 instead.
    for (unsigned id : {0u, 100u, 102u, 170u, 215u, 65535u, 65536u + 101u}) {
        const std::uint8_t* bytes = nullptr;
        // A size of 7 is an arbitrary marker that shows whether a failed lookup wrote to its
        // outputs.
        std::size_t size = 7;
        EXPECT_FALSE(findEmbeddedBitmap(id, &bytes, &size)) << id;
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(size, 7u);
    }
}

// ---- the header reader on bytes made here -----------------------------------------------------

std::vector<std::uint8_t> smallBitmap() {
    // Blue holds x and green holds y, so a byte tells which pixel it came from. A row is 15 bytes
    // plus 1 of padding, and the file is 54 + 3 * 16 = 102 bytes.
    return makeBitmap24(5, 3, [](int x, int y) { return Bgr{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9}; });
}

TEST(ReadBitmap24, FindsTheRowsOfASoundFile) {
    const std::vector<std::uint8_t> bytes = smallBitmap();
    BitmapPixels pixels;
    ASSERT_TRUE(readBitmap24(bytes.data(), bytes.size(), &pixels));
    EXPECT_EQ(pixels.width, 5);
    EXPECT_EQ(pixels.height, 3);
    // The rows are a pointer into the caller's buffer, right after the headers, not a copy.
    EXPECT_EQ(pixels.rows, bytes.data() + 54);
    // Second row (y = 1) starts after one padded row of 16 bytes.
    EXPECT_EQ(pixels.rows[16 + 1], 1);
}

TEST(ReadBitmap24, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        void (*breakIt)(std::vector<std::uint8_t>&);
    };
    // Some values aim at 32-bit arithmetic. 0xFFFFFFFB and 0xFFFFFFFD are -5 and -3 when read as
    // signed. The offset 0xFFFFFFF0 plus 48 bytes of rows would wrap round to 32 and seem to fit,
    // and the huge height times 16 bytes per row no longer fits in 32 bits.
    const Case cases[] = {
        {"empty", [](std::vector<std::uint8_t>& b) { b.clear(); }},
        {"cut inside the info header", [](std::vector<std::uint8_t>& b) { b.resize(40); }},
        {"wrong magic", [](std::vector<std::uint8_t>& b) { b[1] = 'A'; }},
        {"16 bits per pixel", [](std::vector<std::uint8_t>& b) { b[28] = 16; }},
        {"32 bits per pixel", [](std::vector<std::uint8_t>& b) { b[28] = 32; }},
        {"compressed", [](std::vector<std::uint8_t>& b) { putU32(b, 30, 1); }},
        {"two planes", [](std::vector<std::uint8_t>& b) { b[26] = 2; }},
        {"zero width", [](std::vector<std::uint8_t>& b) { putU32(b, 18, 0); }},
        {"negative width", [](std::vector<std::uint8_t>& b) { putU32(b, 18, 0xFFFFFFFBu); }},
        {"top-first rows", [](std::vector<std::uint8_t>& b) { putU32(b, 22, 0xFFFFFFFDu); }},
        {"huge height", [](std::vector<std::uint8_t>& b) { putU32(b, 22, 0x7FFFFFFFu); }},
        {"pixel rows one byte short", [](std::vector<std::uint8_t>& b) { b.pop_back(); }},
        {"pixel offset past the end", [](std::vector<std::uint8_t>& b) { putU32(b, 10, 0xFFFFFFF0u); }},
        {"pixel offset inside the headers", [](std::vector<std::uint8_t>& b) { putU32(b, 10, 20); }},
        {"info header larger than the file", [](std::vector<std::uint8_t>& b) { putU32(b, 14, 0xFFFFFFFFu); }},
        {"info header too small", [](std::vector<std::uint8_t>& b) { putU32(b, 14, 12); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damage from one does not carry into the next.
        std::vector<std::uint8_t> bytes = smallBitmap();
        c.breakIt(bytes);
        BitmapPixels pixels;
        EXPECT_FALSE(readBitmap24(bytes.data(), bytes.size(), &pixels)) << c.what;
        // After a refusal the row pointer must be null, so a caller cannot pick up rows from a
        // rejected file.
        EXPECT_EQ(pixels.rows, nullptr) << c.what;
    }
    BitmapPixels pixels;
    // The size alone would pass for a file with headers, so the null pointer has to be refused on
    // its own account.
    EXPECT_FALSE(readBitmap24(nullptr, 100, &pixels));
}

} // namespace
} // namespace quillox::test
