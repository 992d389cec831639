/*
 * Starts child processes, runs an X server among them and observes its windows over a separate
 * Xlib connection. Programs go through spawn(), which builds the environment and redirections, and
 * are reaped by waitFor(), which polls so that each wait has a limit. A pid above zero in an owner
 * means a child still to be reaped, and the destructors act on that. On the X side, map events are
 * drained into a growing history that title searches read; the connection must be open before the
 * program under observation starts.
 */
#include "tests/support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace quillox::test {

using Clock = std::chrono::steady_clock;

static double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- processes ---------------------------------------------------------------------------------

static std::vector<std::string> childEnvironment(const EnvironmentChanges& changes) {
    // Keyed by name so a change replaces the inherited entry and the child gets one entry per
    // variable.
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Only the first equals sign splits: "A=b=c" gives the name A and the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const std::string& change : changes) {
        const auto equals = change.find('=');
        if (equals == std::string::npos) values.erase(change);
        else values[change.substr(0, equals)] = change.substr(equals + 1);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : values) result.push_back(name + "=" + value);
    return result;
}

// The result points into the strings' own buffers, so the vector must outlive it and stay
// unchanged until the child is started. The closing null marks the end for the exec call.
static std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

static pid_t spawn(std::vector<std::string> argv, const EnvironmentChanges& changes, const std::string& workingDirectory,
                   const std::string& outputPath, std::string* error) {
    std::vector<std::string> environment = childEnvironment(changes);
    std::vector<char*> argvPointers = pointersTo(argv);
    std::vector<char*> environmentPointers = pointersTo(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = outputPath.empty() ? "/dev/null" : outputPath;
    // The child carries these out in the order added. Standard output is opened before it is
    // duplicated, so both streams share one file offset and do not overwrite each other. The
    // directory change comes last, so a relative outputPath is resolved from the caller's
    // directory.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t pid = -1;
    // The call returns the error number itself, which is why strerror is given status and not
    // errno.
    const int status =
        posix_spawnp(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        *error = "cannot start " + argv[0] + ": " + std::strerror(status);
        return -1;
    }
    return pid;
}

// Checks at least once, even with zero seconds. True means the child has been reaped and its pid
// must not be signalled again; false leaves exitCode untouched. A child killed by SIGKILL (9)
// gives 128 + 9 = 137.
static bool waitFor(pid_t pid, double seconds, int* exitCode) {
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (done < 0 || secondsSince(start) > seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asks first so the program can clean up, then forces it after 5 seconds; with the second wait
// this can block for about 10.
static void stopProcess(pid_t pid) {
    int code = 0;
    kill(pid, SIGTERM);
    if (!waitFor(pid, 5.0, &code)) {
        kill(pid, SIGKILL);
        waitFor(pid, 5.0, &code);
    }
}

ChildProcess::~ChildProcess() {
    if (pid > 0) stopProcess(pid);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
                         const std::string& workingDirectory, const std::string& outputPath, std::string* error) {
    pid = spawn(argv, environment, workingDirectory, outputPath, error);
    return pid > 0;
}

bool ChildProcess::waitForExit(double seconds, int* exitCode) {
    if (pid <= 0) return false;
    if (!waitFor(pid, seconds, exitCode)) return false;
    // The system may give a reaped pid to another process, so it is dropped before the destructor
    // could signal it.
    pid = -1;
    return true;
}

bool ChildProcess::running() {
    if (pid <= 0) return false;
    int code = 0;
    // Noticing the end here also reaps the child and discards its exit code; a later waitForExit()
    // then returns false.
    if (waitFor(pid, 0.0, &code)) pid = -1;
    return pid > 0;
}

int runTool(const std::vector<std::string>& argv, const EnvironmentChanges& environment, double seconds) {
    std::string error;
    const pid_t pid = spawn(argv, environment, "", "", &error);
    if (pid <= 0) return -1;
    int code = -1;
    if (!waitFor(pid, seconds, &code)) {
        // A tool that overruns its time is stopped, so it does not outlive the call.
        stopProcess(pid);
        return -1;
    }
    return code;
}

bool sendKeys(const std::string& display, unsigned long window, const std::vector<std::string>& keys) {
    // One xdotool run chains two commands: --sync holds back the key presses until the window has
    // the focus, and they go out with a 40 ms delay.
    std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "--delay", "40"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return runTool(argv, {"DISPLAY=" + display}) == 0;
}

// ---- the X server ------------------------------------------------------------------------------

VirtualScreen::~VirtualScreen() {
    if (pid > 0) stopProcess(pid);
}

bool VirtualScreen::start(int width, int height, std::string* error) {
    int displayPipe[2];
    if (pipe(displayPipe) != 0) {
        *error = "pipe failed";
        return false;
    }
    // Only the reading end is closed on exec; Xvfb must inherit the writing end, whose number it
    // gets as -displayfd.
    fcntl(displayPipe[0], F_SETFD, FD_CLOEXEC);
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid = spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", size, "-nolisten", "tcp",
                 "-noreset"},
                {}, "", "", error);
    // With our copy of the writing end closed, an Xvfb that dies early shows up as end of file on
    // the read, not as a full 60 second wait.
    close(displayPipe[1]);
    if (pid <= 0) {
        close(displayPipe[0]);
        return false;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    const auto start = Clock::now();
    while (secondsSince(start) < 60.0) {
        // Waiting in slices of 100 ms lets the loop recheck its deadline. The number may arrive in
        // pieces, so reading goes on to the newline: "99\n" ends up as the name ":99".
        pollfd ready{displayPipe[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char text[16];
        const ssize_t got = read(displayPipe[0], text, sizeof text);
        if (got <= 0) break;
        number.append(text, static_cast<size_t>(got));
        if (number.find('\n') != std::string::npos) break;
    }
    close(displayPipe[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    // pid stays set here, so the destructor still stops a server that was started but never
    // reported.
    if (number.empty()) {
        *error = "Xvfb did not start";
        return false;
    }
    name = ":" + number;
    return true;
}

// ---- watching windows --------------------------------------------------------------------------

static int ignoreXErrors(Display*, XErrorEvent*) { return 0; }   // windows may vanish while we look

static Display* asDisplay(void* connection) { return static_cast<Display*>(connection); }

WindowWatcher::~WindowWatcher() {
    if (connection != nullptr) XCloseDisplay(asDisplay(connection));
}

bool WindowWatcher::open(const std::string& display) {
    // The handler holds for the whole process. Xlib's default one would end the test at the first
    // request naming a vanished window.
    XSetErrorHandler(ignoreXErrors);
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return false;
    connection = x;
    // The root reports maps of its direct children from this point on, not windows already there.
    // The XSync makes sure the server has the selection before open() returns, so a program
    // started next is not missed.
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    return true;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME; empty when neither is set or
// the window is gone. The length 1024 counts 32-bit units, so up to 4096 bytes are read.
static std::string titleOf(Display* x, Window window) {
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    const Atom netName = XInternAtom(x, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(x, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && count > 0)
        title.assign(reinterpret_cast<const char*>(data), count);
    // Xlib can allocate a buffer even for an empty property, so it is freed whatever the branch
    // above decided.
    if (data != nullptr) XFree(data);
    if (!title.empty()) return title;
    char* plain = nullptr;
    if (XFetchName(x, window, &plain) != 0 && plain != nullptr) {
        title = plain;
        XFree(plain);
    }
    return title;
}

void WindowWatcher::takeEvents() {
    Display* x = asDisplay(connection);
    // XNextEvent would block on an empty queue, so XPending guards each call. The title is read
    // when the event is handled, and a later rename is not recorded. Override-redirect windows,
    // such as menus and tooltips, are left out.
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect)
            seen.push_back({event.xmap.window, titleOf(x, event.xmap.window)});
    }
}

unsigned long WindowWatcher::waitForWindow(const std::string& title, double seconds) {
    const auto start = Clock::now();
    for (;;) {
        takeEvents();
        // The search covers the whole history, so a window mapped before this call matches too,
        // even if it has since closed.
        for (const Seen& window : seen)
            if (window.title == title) return window.window;
        if (secondsSince(start) > seconds) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> WindowWatcher::mappedTitles() {
    takeEvents();
    std::vector<std::string> titles;
    for (const Seen& window : seen) titles.push_back(window.title);
    return titles;
}

ScreenRect WindowWatcher::geometry(unsigned long window) {
    Display* x = asDisplay(connection);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, window, &attributes) == 0) return {};
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame; translating the window's origin to the root gives the screen position.
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &rootX, &rootY, &child);
    return {rootX, rootY, attributes.width, attributes.height};
}

ScreenRect WindowWatcher::screenSize() {
    Display* x = asDisplay(connection);
    return {0, 0, DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x))};
}

void WindowWatcher::destroyWithRepaintInFlight(unsigned long window) {
    Display* x = asDisplay(connection);
    // Measured first, while the window exists, so that the Expose covers all of it.
    const ScreenRect size = geometry(window);
    XGrabServer(x);
    // The zeroed count field tells the owner that no further Expose follows, so programs that wait
    // for the last one repaint at once.
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = window;
    expose.xexpose.width = size.width;
    expose.xexpose.height = size.height;
    XSendEvent(x, window, False, ExposureMask, &expose);
    // Without the flush the Expose could sit in our output buffer during the sleep and the owner
    // would have nothing to answer.
    XFlush(x);
    // NOTE: events still reach the owner while the server is held, and its requests wait; half a
    // second is ample for it to repaint even on a busy machine, and waiting longer changes nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The server handles our requests in order, so the window is gone before the grab ends and the
    // owner's waiting drawing requests are read.
    XDestroyWindow(x, window);
    XUngrabServer(x);
    XSync(x, False);
}

// ---- files -------------------------------------------------------------------------------------

} // namespace quillox::test
