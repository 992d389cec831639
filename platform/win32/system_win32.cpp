// system_win32.cpp - the small system services on Windows: data files, output files written
// whole, scratch directories, the terminal test and processor time.
//
// Paths are the narrow ones the command line gives (the system's ANSI code page), passed straight
// to the C runtime and the A-functions, so a name behaves as the viewer typed it. Both slashes
// separate directories. Any thread.
#include "platform/data_files.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace quillox {

// ---- paths and the system's words ---------------------------------------------------------------

static std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

static std::string directoryOf(const std::string& path) {
    const auto separator = lastSeparator(path);
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator == 0 ? 1 : separator);
}

static std::string baseNameOf(const std::string& path) {
    const auto separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string systemMessage(unsigned long code) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                                message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "system error " + std::to_string(code);
    return message;
}

static bool isRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// ---- data files ---------------------------------------------------------------------------------

static std::string programDirectory() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return directoryOf(std::string(path, length));
}

std::string findDataFile(const char* relativePath) {
    if (isRegularFile(relativePath)) return relativePath;
    // Started from elsewhere (a shortcut, another directory in a console), the program still finds
    // the datas/ folder that came with it in its zip.
    const std::string directory = programDirectory();
    if (!directory.empty()) {
        const std::string beside = directory + "\\" + relativePath;
        if (isRegularFile(beside)) return beside;
    }
    return relativePath;
}

std::FILE* openDataFile(const char* path, std::string* error) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = "it is a directory, not a file";
        return nullptr;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return nullptr;
    }
    // Device names (CON, NUL, COM1) open as files here: they are no sound or model.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        *error = "it is not a regular file (a device or pipe)";
        return nullptr;
    }
    return file;
}

// ---- output files, written whole ------------------------------------------------------------------

bool reserveOutput(const std::string& path, std::string* temporary, std::string* error) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = path + ": is a directory";
        return false;
    }
    const std::string directory = directoryOf(path);
    // A name of our own beside the output, made with CREATE_NEW so two runs never share one.
    const std::string stem = directory + "\\." + baseNameOf(path) + ".partial-";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt);
        const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            *temporary = name;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    *error = path + ": cannot write in " + directory + ": " + systemMessage(GetLastError());
    return false;
}

bool commitOutput(const std::string& temporary, const std::string& path, std::string* error) {
    // NOTE: std::rename on Windows refuses to replace an existing file; MoveFileEx does it in one step.
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    *error = path + ": cannot put the finished file in place: " + systemMessage(GetLastError());
    discardOutput(temporary);
    return false;
}

void discardOutput(const std::string& temporary) {
    if (!temporary.empty()) DeleteFileA(temporary.c_str());
}

long long regularFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) == 0 ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// ---- scratch directories ------------------------------------------------------------------------

std::string makeScratchDirectory() {
    char base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH, base);
    if (length == 0 || length > MAX_PATH) return {};
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = std::string(base, length) + "quillox-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryA(name.c_str(), nullptr) != 0) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

void removeScratchDirectory(const std::string& path) {
    if (!path.empty()) RemoveDirectoryA(path.c_str());
}

// ---- the terminal and processor time ------------------------------------------------------------

bool standardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

static double secondsOf(const FILETIME& time) {
    const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) * 1e-7;   // 100-nanosecond units
}

double processorSecondsUsed() {
    // NOTE: Windows has no figure for waited-for children (ffmpeg's share of a capture); what a
    // child used is counted by the child-process layer when it ends, see child_process_win32.cpp.
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) == 0) return 0.0;
    return secondsOf(kernel) + secondsOf(user) + childProcessorSeconds();
}

} // namespace quillox

namespace quillox {

int usableProcessorCount() {
    // The affinity mask covers the process's processor group (up to 64 processors), which is what
    // its threads are scheduled on unless they ask for more.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) return 1;
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

} // namespace quillox
