// audio_fixtures.h - real sound files for the audio tests, made with sox in a scratch directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillox::test {

// A fresh directory with an empty datas/ in it, made the current directory for the test's
// lifetime (the show reads its files relative to the current directory).
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

// Runs sox to make `path` from nothing, undithered: `sox -D -n -r RATE -c CHANNELS [-b BITS] path EFFECTS`.
// The format follows the extension, or `type` when given (so "s.pak" can be a WAV).
void makeSound(const std::string& path, int rate, int channels, const std::string& effects,
               const std::string& type = "", int bits = 0);

std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// Zero crossings (sign changes) of a signal: twice its frequency times its length in seconds.
int zeroCrossings(const std::int16_t* samples, std::size_t count);
int peakLevel(const std::int16_t* samples, std::size_t count);

} // namespace quillox::test
