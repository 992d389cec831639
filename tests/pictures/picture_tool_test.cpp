// The picture generator is deterministic: two runs write the same bytes, and the same bytes the
// build embedded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/embedded_bitmaps.h"
#include "resources/bitmap_ids.h"
#include "tests/support/test_files.h"

namespace quillox::test {
namespace {

// Runs the picture generator as a separate process through the shell and judges it by its exit
// status and by the files it leaves in scratch directories. The tool's path is quoted here, but
// arguments go in as given, so a caller quotes its own and may append a redirection. Generated
// files are read back under their bitmap id and compared with each other and with the bytes linked
// into this program.
int runTool(const std::string& arguments) {
    const std::string command = std::string("\"") + QUILLOX_PICTURES_TOOL + "\" " + arguments + " > /dev/null";
    return std::system(command.c_str());
}

TEST(PictureTool, TwoRunsWriteTheSameBytesAsTheBuild) {
    const ScratchDirectory firstDirectory, secondDirectory;
    const std::string &first = firstDirectory.path(), &second = secondDirectory.path();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(runTool(first), 0);
    ASSERT_EQ(runTool(second), 0);
    for (unsigned id : {greyPixelBitmap, musiciansPhotoBitmap, titleWordBitmap, tintPixelBitmap, cloudPatternBitmap,
                        portraitFrameBitmap, dialogBannerBitmap, beerLabelPhotoBitmap, competitionsCardBitmap,
                        eventCardBitmap, closingCardBitmap, earlierEventsSlideBitmap, longTablePhotoBitmap,
                        snackTablePhotoBitmap, bigScreenPhotoBitmap, standingHallPhotoBitmap, monitorThrowPhotoBitmap,
                        stagePhotoBitmap, balconyPhotoBitmap, smileyBitmap}) {
        SCOPED_TRACE(id);
        const std::string name = "/" + std::to_string(id) + ".bmp";
        const std::vector<std::uint8_t> a = readBytes(first + name);
        // Two empty reads would compare equal, so an empty result has to stop the test here.
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == readBytes(second + name));
        const std::uint8_t* embedded = nullptr;
        std::size_t size = 0;
        // Fatal on failure, because the next line builds a range from the pointer and size filled
        // in here.
        ASSERT_TRUE(findEmbeddedBitmap(id, &embedded, &size));
        EXPECT_TRUE(a == std::vector<std::uint8_t>(embedded, embedded + size)) << "embedded bytes differ";
    }
}

TEST(PictureTool, RefusesAnIdListThatDiffersFromItsTable) {
    const ScratchDirectory scratch;
    const std::string& dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    // The inner quotes keep both ids together as one argument; stderr is discarded too, since a
    // complaint is expected.
    EXPECT_NE(runTool("--ids \"101 106\" \"" + dir + "\" 2> /dev/null"), 0);
}

} // namespace
} // namespace quillox::test
