// test_files.h - scratch directories and whole-file reads and writes for tests.
//
// Main thread of a test; a ScratchDirectory that enters itself changes the process's current
// directory, so only one such may live at a time.
#pragma once

#include <string>
#include <vector>

namespace quillox::test {

// A fresh directory under the test temporary directory, removed with everything in it when the
// object goes. Entered: made the current directory for its lifetime, with an empty datas/ in it
// (the show reads its files relative to the current directory). path() is empty, and the test
// has failed, when the directory cannot be made.
class ScratchDirectory {
public:
    enum class Use { Elsewhere, Entered };
    explicit ScratchDirectory(Use use = Use::Elsewhere);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;   // the directory to return to; empty when not entered
};

// The whole file; empty when it cannot be read.
std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace quillox::test
