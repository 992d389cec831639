// child_process.h - a helper program fed through its standard input (the video encoder).
//
// The child runs in a process group of its own, so a Ctrl-C in the terminal reaches only us:
// we then close its input and it finishes the file normally. Writing to a child that has died
// reports failure instead of killing the program with SIGPIPE. The child's standard error can go
// to a file, so that a failure can be reported by its last line rather than lost in the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillox {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (looked up on PATH) with arguments; false with error filled when it cannot run.
    // With errorLog, the child's standard error goes to that file (made or emptied).
    bool start(const std::vector<std::string>& arguments, std::string* error, const std::string& errorLog = {});
    // Writes all bytes to the child's standard input; false once the child stopped reading.
    bool write(const void* bytes, std::size_t size);
    // Closes the child's input and waits for it; returns its exit status, 128 + the signal's number
    // when a signal killed it, -1 when there was no child.
    int finish();

    // "exit status 1" or "killed by signal 9 (Killed)", for a status finish() returned.
    static std::string describeStatus(int status);
    // The last non-empty line of a file (the child's error log), at most a few hundred bytes.
    static std::string lastLineOf(const std::string& path);
    // What the viewer should do when start() cannot find program, in this system's words.
    static std::string installAdvice(const std::string& program);
    bool running() const { return pid_ > 0; }

private:
    int pid_ = -1;
    int input_ = -1;
    void* process_ = nullptr;   // Windows: the child's process handle (pid_ alone cannot be waited for)
};

} // namespace quillox
