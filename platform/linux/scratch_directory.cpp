/*
 * Makes and removes a private temporary directory, with mkdtemp choosing the unique name.
 */
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/platform.h"

namespace quillox {

std::string makeScratchDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = (base != nullptr && base[0] != '\0') ? base : "/tmp";
    pattern += "/quillox-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

void removeScratchDirectory(const std::string& path) {
    if (!path.empty()) rmdir(path.c_str());
}

} // namespace quillox
