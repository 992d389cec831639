/*
 * Builds sox command lines, runs them through the shell and fails the current test on a non-zero
 * exit; two plain scans then measure decoded samples.
 */
#include "tests/audio/audio_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quillox::test {

void makeSound(const std::string& path, int rate, int channels, const std::string& effects, const std::string& type,
               int bits) {
    std::string command = std::string(QUILLOX_SOX) + " -q -D -n -r " + std::to_string(rate) + " -c " +
                          std::to_string(channels);
    if (bits != 0) command += " -b " + std::to_string(bits);
    // Unquoted, so the shell splits a `type` such as "wav -e mu-law" into separate arguments.
    if (!type.empty()) command += " -t " + type;
    command += " '" + path + "' " + effects;
    // A failure returns from this helper only; the calling test runs on.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void convertSound(const std::string& from, const std::string& to, const std::string& format, const std::string& effects) {
    // "-t wav" sets the container even when `to` ends in .pak.
    const std::string command =
        std::string(QUILLOX_SOX) + " -q -D '" + from + "' " + format + " -t wav '" + to + "' " + effects;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

int zeroCrossings(const std::int16_t* samples, std::size_t count) {
    int crossings = 0;
    // Zero counts as positive: -1, 0, 1 is one crossing.
    for (std::size_t i = 1; i < count; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return crossings;
}

int peakLevel(const std::int16_t* samples, std::size_t count) {
    int peak = 0;
    // Widened before the abs, so -32768 gives 32768, which 16 bits cannot hold.
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

} // namespace quillox::test
