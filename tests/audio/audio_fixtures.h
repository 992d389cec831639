// audio_fixtures.h - real sound files for the audio tests, made with sox in a scratch directory
// (tests/support/test_files.h; the audio tests enter theirs, so the show finds datas/ in it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillox::test {

// Runs sox to make `path` from nothing, undithered: `sox -D -n -r RATE -c CHANNELS [-b BITS] path EFFECTS`.
// The format follows the extension, or `type` when given (so "s.pak" can be a WAV).
void makeSound(const std::string& path, int rate, int channels, const std::string& effects,
               const std::string& type = "", int bits = 0);
// Has sox write the sound in `from` again as the WAV file `to`, in the output format its
// `format` options give (e.g. "-b 24 -c 2"), after its `effects` (e.g. "remix 1 1").
void convertSound(const std::string& from, const std::string& to, const std::string& format,
                  const std::string& effects = "");

// Zero crossings (sign changes) of a signal: twice its frequency times its length in seconds.
int zeroCrossings(const std::int16_t* samples, std::size_t count);
int peakLevel(const std::int16_t* samples, std::size_t count);

} // namespace quillox::test
