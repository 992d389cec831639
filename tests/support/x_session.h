// x_session.h - an X server of the test's own and what the tests that drive windows need around it.
//
// VirtualScreen starts Xvfb at the size a test needs on a free display number and stops it at the
// end. WindowWatcher listens on that server for top-level windows being mapped and remembers
// their titles, so a test can wait for a window by title and can tell afterwards which windows
// ever appeared. runTool() and ChildProcess start programs (xdotool, the show itself) with the
// test's display in their environment.
//
// Threads: one test thread. Every process started here is ended by its owner's destructor.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillox::test {

class VirtualScreen {
public:
    VirtualScreen() = default;
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    ~VirtualScreen();

    bool start(int width, int height, std::string* error);
    const std::string& display() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class WindowWatcher {
public:
    WindowWatcher() = default;
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;
    ~WindowWatcher();

    bool open(const std::string& display);
    // The first top-level window mapped with exactly this title; 0 after `seconds` without one.
    unsigned long waitForWindow(const std::string& title, double seconds);
    // Titles of every top-level window mapped so far, in order (repeats included).
    std::vector<std::string> mappedTitles();
    // Position on the screen and size of a window, or all zero when it is gone.
    ScreenRect geometry(unsigned long window);
    ScreenRect screenSize();
    // Destroys a window of another program at the worst moment for it: with the server held,
    // the window is asked to repaint, its owner is given time to send the drawing requests, and
    // the window is destroyed before the server reads them, so every one of them fails.
    void destroyWithRepaintInFlight(unsigned long window);

private:
    void takeEvents();
    void* connection = nullptr;   // Display*, kept opaque so tests need no Xlib header
    struct Seen {
        unsigned long window;
        std::string title;
    };
    std::vector<Seen> seen;
};

// Environment changes for a child: "NAME=value" sets, "NAME" alone removes.
using EnvironmentChanges = std::vector<std::string>;

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Standard output and error both go to outputPath.
    bool start(const std::vector<std::string>& argv, const EnvironmentChanges& environment,
               const std::string& workingDirectory, const std::string& outputPath, std::string* error);
    // True when it ended within `seconds`; exitCode is its exit status, or 128 + signal.
    bool waitForExit(double seconds, int* exitCode);
    bool running();

private:
    pid_t pid = -1;
};

// Runs a program to its end (at most `seconds`) and returns its exit status, -1 on failure.
int runTool(const std::vector<std::string>& argv, const EnvironmentChanges& environment, double seconds = 20.0);

// Sends keys (xdotool key names) to a window after giving it the keyboard focus.
bool sendKeys(const std::string& display, unsigned long window, const std::vector<std::string>& keys);

} // namespace quillox::test
