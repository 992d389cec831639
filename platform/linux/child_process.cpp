/*
 * Runs a program as a child process fed through a pipe on its standard input. start() spawns it
 * and keeps its pid and the pipe's write end, which write() then fills. finish() closes that end
 * and waits for the exit status; the destructor calls it too, so destruction can block until the
 * child ends.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace quillox {

ChildProcess::~ChildProcess() { finish(); }

bool ChildProcess::start(const std::vector<std::string>& arguments, std::string* error, const std::string& errorLog) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // A dead reader must show up as a failed write, not as a fatal signal.
    std::signal(SIGPIPE, SIG_IGN);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    // Left open in the child, this write end would keep its own input from reaching end of file.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    if (!errorLog.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With our read end open, writes after the child's death would not fail with EPIPE.
    close(pipeEnds[0]);
    if (failed != 0) {
        close(pipeEnds[1]);
        *error = arguments[0] + ": " + std::strerror(failed);
        return false;
    }
    pid_ = pid;
    input_ = pipeEnds[1];
    return true;
}

// A pipe may take fewer bytes than offered, so this loops over the rest; zero bytes succeed even
// with no pipe open.
bool ChildProcess::write(const void* bytes, std::size_t size) {
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0 && input_ >= 0) {
        const ssize_t written = ::write(input_, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return size == 0;
}

// Closing comes before waiting, since a child reading to end of file would otherwise not exit. A
// repeated call returns -1.
int ChildProcess::finish() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // Signal 9 gives 137, which describeStatus() turns back into signal 9.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ChildProcess::describeStatus(int status) {
    if (status > 128 && status < 128 + 65)
        return "killed by signal " + std::to_string(status - 128) + " (" + strsignal(status - 128) + ")";
    return "exit status " + std::to_string(status);
}

std::string ChildProcess::installAdvice(const std::string& program) {
    return "install " + program + " (Debian package " + program + ")";
}

} // namespace quillox
