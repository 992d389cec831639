#include "tests/audio/audio_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillox::test {

ScratchDirectory::ScratchDirectory() {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "quillox-audio-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch directory";
    path_ = pattern;
    std::filesystem::create_directories(path_ + "/datas");
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void makeSound(const std::string& path, int rate, int channels, const std::string& effects, const std::string& type,
               int bits) {
    std::string command = std::string(QUILLOX_SOX) + " -q -D -n -r " + std::to_string(rate) + " -c " +
                          std::to_string(channels);
    if (bits != 0) command += " -b " + std::to_string(bits);
    if (!type.empty()) command += " -t " + type;
    command += " '" + path + "' " + effects;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int zeroCrossings(const std::int16_t* samples, std::size_t count) {
    int crossings = 0;
    for (std::size_t i = 1; i < count; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return crossings;
}

int peakLevel(const std::int16_t* samples, std::size_t count) {
    int peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

} // namespace quillox::test
