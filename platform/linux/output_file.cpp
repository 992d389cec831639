/*
 * Lets output be built under a temporary name and appear at its final path only once finished.
 * reserveOutput creates an empty hidden file beside the target and hands back its name, which
 * later goes to commitOutput or discardOutput. Sharing a directory lets the rename replace an
 * existing target in one step.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillox {

// The mode a file made with open(..., 0666) gets; mkstemp alone would make it 0600.
static mode_t newFileMode() {
    // umask can be read only by setting it, so it is zeroed and put straight back, once per
    // process; mask 022 gives 0644.
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

static std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

static std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool reserveOutput(const std::string& path, std::string* temporary, std::string* error) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = path + ": is a directory";
        return false;
    }
    const std::string directory = directoryOf(path);
    // For "out/a.bin" this makes "out/.a.bin.partial-" plus six characters that mkostemp fills in.
    std::string pattern = directory + "/." + baseNameOf(path) + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int file = mkostemp(name.data(), O_CLOEXEC);
    if (file < 0) {
        *error = path + ": cannot write in " + directory + ": " + std::strerror(errno);
        return false;
    }
    fchmod(file, newFileMode());
    close(file);
    *temporary = name.data();
    return true;
}

bool commitOutput(const std::string& temporary, const std::string& path, std::string* error) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    *error = path + ": cannot put the finished file in place: " + std::strerror(errno);
    // Runs after the message is built, since unlink may overwrite errno.
    discardOutput(temporary);
    return false;
}

void discardOutput(const std::string& temporary) {
    if (!temporary.empty()) unlink(temporary.c_str());
}

long long regularFileSize(const std::string& path) {
    struct stat info {};
    // -1 keeps a missing path or a directory distinct from an empty file's 0.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<long long>(info.st_size);
}

} // namespace quillox
