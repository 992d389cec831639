// The packs the program carries its pictures in: each codec gives back the very bytes of every
// picture, and a damaged pack is refused without reading or writing outside its buffers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/embedded_bitmaps.h"
#include "resources/bitmap_ids.h"
#include "resources/picture_pack.h"
#include "tests/pictures/bitmap_fixture.h"

namespace quillox::test {
namespace {

const unsigned allPictures[] = {greyPixelBitmap, musiciansPhotoBitmap, titleWordBitmap, tintPixelBitmap,
                                cloudPatternBitmap, portraitFrameBitmap, dialogBannerBitmap, beerLabelPhotoBitmap,
                                competitionsCardBitmap, eventCardBitmap, closingCardBitmap, earlierEventsSlideBitmap,
                                longTablePhotoBitmap, snackTablePhotoBitmap, bigScreenPhotoBitmap,
                                standingHallPhotoBitmap, monitorThrowPhotoBitmap, stagePhotoBitmap, balconyPhotoBitmap,
                                smileyBitmap};

std::vector<std::uint8_t> unpacked(const std::vector<std::uint8_t>& pack) {
    std::vector<std::uint8_t> out(unpackedSize(pack.data(), pack.size()));
    if (out.empty() || !unpackPicture(pack.data(), pack.size(), out.data())) return {};
    return out;
}

std::vector<std::uint8_t> embedded(unsigned id) {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    if (!findEmbeddedBitmap(id, &bytes, &size)) return {};
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

// The Windows program carries zlib packs of all twenty. (The Linux program's own WebP packs are
// compared with the picture tool's files in PictureTool.DrawsTheSameBytesEveryRun; packing all
// twenty anew at WebP's strongest setting would take most of a minute.)
TEST(PicturePack, EveryPictureComesBackExactlyFromZlib) {
    for (unsigned id : allPictures) {
        SCOPED_TRACE(id);
        const std::vector<std::uint8_t> file = embedded(id);
        ASSERT_GE(file.size(), 54u);
        const auto zlib = packPicture(file.data(), file.size(), PackCodec::FilteredZlib);
        ASSERT_FALSE(zlib.empty());
        EXPECT_LT(zlib.size(), file.size() + 64);
        EXPECT_TRUE(unpacked(zlib) == file) << "zlib";
    }
    const std::vector<std::uint8_t> banner = embedded(dialogBannerBitmap);
    EXPECT_TRUE(packPicture(banner.data(), banner.size(), PackCodec::WebpLossless).empty())
        << "16-bit pictures have no WebP pack";
}

TEST(PicturePack, PaddingAndOddWidths) {
    // Noise and gradients over rows whose bytes are not a multiple of 4, so every row filter is
    // chosen somewhere and the padding is in play.
    for (int width : {1, 2, 3, 5, 37}) {
        SCOPED_TRACE(width);
        auto file = makeBitmap24(width, 9, [](int x, int y) {
            const unsigned noise = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
            return Bgr{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(noise >> 13),
                       static_cast<std::uint8_t>(y * 29 + x)};
        });
        // The fixture pads with 0xEE: zlib keeps whatever the padding holds; WebP has no place
        // for it and refuses rather than lose it.
        EXPECT_TRUE(unpacked(packPicture(file.data(), file.size(), PackCodec::FilteredZlib)) == file);
        const bool padded = (width * 3) % 4 != 0;
        if (packCanUseWebp()) {
            EXPECT_EQ(packPicture(file.data(), file.size(), PackCodec::WebpLossless).empty(), padded);
            const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
            for (std::size_t y = 0; y < 9; ++y)
                for (std::size_t i = static_cast<std::size_t>(width) * 3; i < rowBytes; ++i) file[54 + y * rowBytes + i] = 0;
            EXPECT_TRUE(unpacked(packPicture(file.data(), file.size(), PackCodec::WebpLossless)) == file);
        }
    }
}

TEST(PicturePack, DamagedPacksAreRefused) {
    const std::vector<std::uint8_t> file = embedded(smileyBitmap);
    ASSERT_FALSE(file.empty());
    for (PackCodec codec : {PackCodec::FilteredZlib, PackCodec::WebpLossless}) {
        const std::vector<std::uint8_t> pack = packPicture(file.data(), file.size(), codec);
        if (pack.empty()) continue;   // no WebP in this build
        SCOPED_TRACE(static_cast<int>(codec));
        // Cut short anywhere: refused (an exact-size copy, so a read past its end is caught).
        for (std::size_t length = 0; length < pack.size(); length += 1 + length / 64) {
            const std::vector<std::uint8_t> cut(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_TRUE(unpacked(cut).empty()) << length;
        }
        // Header fields that do not agree with each other or with the data.
        for (std::size_t field : {4u, 5u, 8u, 12u, 16u, 20u, 24u}) {
            std::vector<std::uint8_t> broken = pack;
            broken[field] = static_cast<std::uint8_t>(broken[field] + 1);
            EXPECT_TRUE(unpacked(broken).empty()) << "field at " << field;
        }
        // Bytes of the compressed data changed: refused, or at worst other pixels of the same
        // size, never a fault.
        std::vector<std::uint8_t> garbled = pack;
        for (std::size_t i = 28 + 54 + 8; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
        const auto out = unpacked(garbled);
        EXPECT_TRUE(out.empty() || out.size() == file.size());
    }
}

TEST(PicturePack, UnpackedOnceWhoeverAsksFirst) {
    startUnpackingEmbeddedBitmaps();
    startUnpackingEmbeddedBitmaps();   // a second call starts nothing more
    std::vector<const std::uint8_t*> seen[4];
    std::vector<std::thread> askers;
    for (auto& list : seen)
        askers.emplace_back([&list] {
            for (unsigned id : allPictures) {
                const std::uint8_t* bytes = nullptr;
                std::size_t size = 0;
                list.push_back(findEmbeddedBitmap(id, &bytes, &size) ? bytes : nullptr);
            }
        });
    for (std::thread& asker : askers) asker.join();
    for (const auto& list : seen) {
        EXPECT_EQ(list, seen[0]) << "every thread gets the same unpacked copy";
        for (const std::uint8_t* bytes : list) EXPECT_NE(bytes, nullptr);
    }
}

} // namespace
} // namespace quillox::test
