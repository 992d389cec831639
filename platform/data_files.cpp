#include "platform/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace quillox {

static bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

static std::string programDirectory() {
    char path[PATH_MAX];
    // readlink() adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string program(path, static_cast<std::size_t>(length));
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

std::string findDataFile(const char* relativePath) {
    if (fileExists(relativePath)) return relativePath;
    const std::string directory = programDirectory();
    if (!directory.empty()) {
        // Only the installed layout: a build tree's program must not pick up files the viewer
        // moved away from the current directory.
        const std::string installed = directory + "/../share/quillox/" + relativePath;
        if (fileExists(installed)) return installed;
    }
    return relativePath;
}

} // namespace quillox
