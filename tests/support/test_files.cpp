/*
 * Makes and removes scratch directories with mkdtemp and std::filesystem, and moves whole files
 * through binary streams.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillox::test {

ScratchDirectory::ScratchDirectory(Use use) {
    std::string pattern = ::testing::TempDir() + "quillox-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so on success pattern holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory from " << pattern;
        return;
    }
    path_ = pattern;
    if (use == Use::Entered) {
        std::filesystem::create_directories(path_ + "/datas");
        previous_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
}

ScratchDirectory::~ScratchDirectory() {
    // Going back comes first, so the process is not left standing in a directory that is being
    // deleted.
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace quillox::test
