// The picture generator is deterministic: two runs write the same bytes, and the same bytes the
// build embedded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/embedded_bitmaps.h"

namespace quillox::test {
namespace {

std::string makeTempDir() {
    std::string pattern = ::testing::TempDir() + "quillox-pictures-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int runTool(const std::string& arguments) {
    const std::string command = std::string("\"") + QUILLOX_PICTURES_TOOL + "\" " + arguments + " > /dev/null";
    return std::system(command.c_str());
}

TEST(PictureTool, TwoRunsWriteTheSameBytesAsTheBuild) {
    const std::string first = makeTempDir(), second = makeTempDir();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(runTool(first), 0);
    ASSERT_EQ(runTool(second), 0);
    for (unsigned id : {101u, 106u, 121u, 122u, 131u, 138u, 169u, 180u, 182u, 183u, 197u, 201u, 203u, 206u,
                        209u, 210u, 211u, 212u, 213u, 214u}) {
        SCOPED_TRACE(id);
        const std::string name = "/" + std::to_string(id) + ".bmp";
        const std::vector<std::uint8_t> a = fileBytes(first + name);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == fileBytes(second + name));
        const std::uint8_t* embedded = nullptr;
        std::size_t size = 0;
        ASSERT_TRUE(findEmbeddedBitmap(id, &embedded, &size));
        EXPECT_TRUE(a == std::vector<std::uint8_t>(embedded, embedded + size)) << "embedded bytes differ";
    }
}

TEST(PictureTool, RefusesAnIdListThatDiffersFromItsTable) {
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(runTool("--ids \"101 106\" \"" + dir + "\" 2> /dev/null"), 0);
}

} // namespace
} // namespace quillox::test
