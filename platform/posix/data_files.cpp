/*
 * Finds data files by relative path, first as given and then in the installed layout beside the
 * program, and opens them for reading. The search returns a path even when nothing matched, so a
 * missing file shows up as an error only when it is opened.
 */
#include "platform/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace quillox {

static bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

static std::string programDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string program(path, static_cast<std::size_t>(length));
    const auto slash = program.rfind('/');
    // For example, /usr/bin/quillox gives /usr/bin.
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

std::FILE* openDataFile(const char* path, std::string* error) {
    // Non-blocking, so that opening a FIFO returns at once and can be refused.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    // Examining the open descriptor, not the path, means the file checked is the one read.
    struct stat info {};
    const char* refusal = nullptr;
    if (fstat(descriptor, &info) != 0) refusal = "it cannot be examined";
    else if (S_ISDIR(info.st_mode)) refusal = "it is a directory, not a file";
    else if (!S_ISREG(info.st_mode)) refusal = "it is not a regular file (a FIFO, socket or device)";
    std::FILE* file = nullptr;
    if (refusal == nullptr && fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) == 0)
        file = fdopen(descriptor, "rb");
    // The error text is taken before close(), which may change errno. fdopen owns the descriptor
    // only on success, so here it must be closed.
    if (file == nullptr) {
        *error = refusal != nullptr ? refusal : std::strerror(errno);
        close(descriptor);
    }
    return file;
}

} // namespace quillox
