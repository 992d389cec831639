// child_process_win32.cpp - the video encoder as a child process on Windows.
//
// CreateProcess with the child's standard input on a pipe of ours and, when asked, its standard
// error in a log file. Windows has no process groups of the POSIX kind: the child gets a console
// group of its own (CREATE_NEW_PROCESS_GROUP), so a Ctrl-C in the console reaches only us, and we
// then close its input and let it finish the file normally. The child's processor time is added
// up when it ends, for processorSecondsUsed() (Windows has no figure for waited-for children).
#include "platform/child_process.h"
#include "platform/win32/win32_internal.h"

#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdio>

namespace quillox {

namespace {

std::atomic<long long> childProcessorTicks{0};   // 100-nanosecond units

// The command line a C runtime parses back into exactly these arguments.
std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

HANDLE openErrorLog(const std::string& path) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void countProcessorTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(process, &created, &exited, &kernel, &user) == 0) return;
    const auto ticks = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    childProcessorTicks.fetch_add(ticks(kernel) + ticks(user));
}

} // namespace

double childProcessorSeconds() { return static_cast<double>(childProcessorTicks.load()) * 1e-7; }

ChildProcess::~ChildProcess() { finish(); }

bool ChildProcess::start(const std::vector<std::string>& arguments, std::string* error, const std::string& errorLog) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inherited, 1 << 20) == 0) {
        *error = "cannot make a pipe: " + systemMessage(GetLastError());
        return false;
    }
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);   // only the child's end is inherited
    HANDLE log = errorLog.empty() ? GetStdHandle(STD_ERROR_HANDLE) : openErrorLog(errorLog);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = log;
    std::string commandLine;
    for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(argument);
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    const DWORD reason = GetLastError();
    CloseHandle(readEnd);
    if (!errorLog.empty() && log != INVALID_HANDLE_VALUE) CloseHandle(log);
    if (started == 0) {
        CloseHandle(writeEnd);
        *error = arguments[0] + ": " + systemMessage(reason);
        return false;
    }
    CloseHandle(child.hThread);
    process_ = child.hProcess;
    pid_ = static_cast<int>(child.dwProcessId);
    input_ = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), 0);
    return true;
}

bool ChildProcess::write(const void* bytes, std::size_t size) {
    if (input_ < 0) return false;
    const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(input_));
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        // A child that stopped reading breaks the pipe: a failed write, never a crash.
        if (WriteFile(pipe, next, chunk, &written, nullptr) == 0) return false;
        next += written;
        size -= written;
    }
    return true;
}

int ChildProcess::finish() {
    if (input_ >= 0) {
        _close(input_);
        input_ = -1;
    }
    if (process_ == nullptr) return -1;
    const HANDLE process = static_cast<HANDLE>(process_);
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    countProcessorTime(process);
    CloseHandle(process);
    process_ = nullptr;
    pid_ = -1;
    return static_cast<int>(status);
}

std::string ChildProcess::describeStatus(int status) {
    // Windows ends a crashed program with its exception code as the exit status.
    if (static_cast<unsigned>(status) >= 0xC0000000u) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
        return std::string("crashed with exception ") + code;
    }
    return "exit status " + std::to_string(status);
}

std::string ChildProcess::installAdvice(const std::string& program) {
    return "install " + program + " for Windows and put the folder that holds " + program + ".exe on PATH";
}

} // namespace quillox
