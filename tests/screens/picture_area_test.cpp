// Where the picture goes on a drawable of another size: the largest centred area of its shape.
#include <gtest/gtest.h>

#include "platform/pillarbox.h"

namespace quillox {
namespace {

struct AreaCase {
    int pictureWidth, pictureHeight, drawableWidth, drawableHeight;
    int x, y, width, height;
};

// The displays viewers have, and the odd ones: a 16:9 and a 21:9 desktop, a resized and a square
// window, a portrait phone-like drawable, a scaled desktop, a drawable of exactly the picture's
// size, odd margins (the spare pixel right or top) and a picture wider than 4:3 (--size).
const AreaCase cases[] = {
    {800, 600, 1920, 1080, 240, 0, 1440, 1080},
    {1024, 768, 1920, 1080, 240, 0, 1440, 1080},
    {800, 600, 2560, 1080, 560, 0, 1440, 1080},
    {800, 600, 1600, 900, 200, 0, 1200, 900},
    {800, 600, 1024, 1024, 0, 128, 1024, 768},
    {800, 600, 1080, 1920, 0, 555, 1080, 810},
    {800, 600, 3840, 2160, 480, 0, 2880, 2160},
    {800, 600, 800, 600, 0, 0, 800, 600},
    {1024, 768, 800, 600, 0, 0, 800, 600},
    {800, 600, 1367, 768, 171, 0, 1024, 768},
    {800, 600, 1000, 751, 0, 0, 1000, 750},
    {800, 600, 1000, 753, 0, 1, 1000, 750},
    {1000, 100, 1920, 1080, 0, 444, 1920, 192},
    {16384, 16384, 16384, 1, 8191, 0, 1, 1},
};

TEST(PictureArea, IsTheLargestCentredAreaOfThePicturesShape) {
    for (const AreaCase& c : cases) {
        const PictureArea area = fitPicture(c.pictureWidth, c.pictureHeight, c.drawableWidth, c.drawableHeight);
        SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " on " << c.drawableWidth << "x"
                                        << c.drawableHeight);
        EXPECT_EQ(area.x, c.x);
        EXPECT_EQ(area.y, c.y);
        EXPECT_EQ(area.width, c.width);
        EXPECT_EQ(area.height, c.height);
    }
}

TEST(PictureArea, NothingToDrawOnAnEmptyDrawable) {
    // A minimised window reports 0 x 0.
    for (const PictureArea area : {fitPicture(800, 600, 0, 0), fitPicture(800, 600, 1920, 0), fitPicture(0, 0, 800, 600)})
        EXPECT_EQ(area.width * area.height, 0);
}

} // namespace
} // namespace quillox
