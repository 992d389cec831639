// child_process_log.cpp - reading a child's error log, the same on every desktop system.
#include "platform/child_process.h"

#include <cstdio>

namespace quillox {

// Returns the last line with text in the file at path, looking only at its final 512 bytes, or an
// empty string if it can't be opened.
std::string ChildProcess::lastLineOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    char tail[512];
    std::size_t size = 0;
    // Seeking before the start fails on files under 512 bytes, so those are read whole.
    if (std::fseek(file, -static_cast<long>(sizeof tail), SEEK_END) != 0) std::rewind(file);
    size = std::fread(tail, 1, sizeof tail, file);
    std::fclose(file);
    std::string text(tail, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const auto newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

} // namespace quillox
