// The picture generator is deterministic: two runs write the same bytes, and the same bytes the
// build embedded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/embedded_bitmaps.h"

namespace quillox::test {
namespace {

// A fresh directory for one run of the tool, removed with everything in it when the test ends:
// each run writes about 8 MB of bitmaps.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = ::testing::TempDir() + "quillox-pictures-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    const ScratchDirectory scratch;
    const std::string& dir = scratch.path();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(runTool("--ids \"101 106\" \"" + dir + "\" 2> /dev/null"), 0);
}

} // namespace
} // namespace quillox::test
