// The program from its start-up to its exit, driven from the keyboard with xdotool on an X
// server of the test's own: the setup dialog, the boxes around it and the window that follows.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/x_session.h"

namespace quillox {
namespace {

// Runs the real program on a private X server and judges it from outside: by the windows it maps,
// its exit code, its printed output and the files it opens. A test starts a screen, launches the
// program with a watcher already listening, waits for a window by its title, sends keys to it and
// waits for the exit. The fixture holds the screen, the process and the path of the latest output
// file, so the helpers depend on that order of calls. File watches have to be in place before the
// launch, since they report nothing from earlier.
const std::string dialogTitle = "Velmora 2005 Quillox by Tarnel";
const std::string showTitle = "TNL";
constexpr double startSeconds = 60.0;   // generous: sanitizer builds on a busy machine start slowly

// Files opened inside the directories it watches, as the kernel reports them.
class FileOpenWatch {
public:
    // Closing the descriptor also removes its watches; it is still -1 if watch() was never called.
    ~FileOpenWatch() {
        if (fd >= 0) close(fd);
    }
    // The first call creates the inotify instance and later calls add directories to it. A watch
    // does not reach into subdirectories, so a nested directory needs a call of its own.
    // IN_CLOEXEC keeps the descriptor out of the programs the test executes.
    bool watch(const std::string& directory) {
        if (fd < 0) fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return fd >= 0 && inotify_add_watch(fd, directory.c_str(), IN_OPEN) >= 0;
    }
    // Drains the queue, so a second call returns just what was opened since the first. A
    // descriptor that was never opened also gives an empty list, which is why callers assert
    // watch() beforehand.
    std::vector<std::string> opened() {
        std::vector<std::string> names;
        // The kernel writes inotify_event records into this buffer, so it needs their alignment
        // for the cast below.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            // The descriptor does not block: an empty queue makes read() fail at once, and that
            // ends the loop.
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names.push_back(event->len > 0 ? event->name : "(the directory itself)");
                // Records vary in length: a 16-byte header, then len bytes of name with its
                // padding. For "duck.3ds" the name and its terminator take 9 bytes, padded to 16,
                // so the next record starts 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd = -1;
};

// Each test gets a fresh fixture, and with it a screen, a scratch directory and a run counter of
// its own.
class SetupEndToEnd : public ::testing::Test {
protected:
    void startScreen(int width, int height) {
        std::string error;
        ASSERT_TRUE(screen.start(width, height, &error)) << error;
    }

    // Starts the program with the screen's display; its output goes to a file outside `directory`.
    void launch(test::WindowWatcher& watcher, const std::vector<std::string>& arguments,
                const std::string& directory = QUILLOX_BUILD_DIR, test::EnvironmentChanges environment = {}) {
        // The watcher listens before the program starts, so that even the first window is seen
        // being mapped.
        ASSERT_TRUE(watcher.open(screen.display())) << "cannot watch " << screen.display();
        std::vector<std::string> argv = {QUILLOX_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The common settings go in front, leaving those the caller passed at the end of the list.
        environment.insert(environment.begin(), {"DISPLAY=" + screen.display(), "WAYLAND_DISPLAY",
                                                 "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "QUILLOX_TRACE=1",
                                                 "LSAN_OPTIONS=suppressions=" QUILLOX_LSAN_SUPPRESSIONS});
        // The number gives each launch its own file, so output() shows the latest run without text
        // from earlier ones.
        outputPath = scratch + "/output-" + std::to_string(++runs) + ".txt";
        std::string error;
        ASSERT_TRUE(program.start(argv, environment, directory, outputPath, &error)) << error;
    }

    // Returns 0 after a recorded failure when the window does not come in time. A fatal assertion
    // cannot be used in a function that returns a value, so the caller has to check for 0 before
    // using the window.
    unsigned long waitFor(test::WindowWatcher& watcher, const std::string& title) {
        const unsigned long window = watcher.waitForWindow(title, startSeconds);
        EXPECT_NE(window, 0ul) << "no window \"" << title << "\" appeared; output:\n" << output();
        return window;
    }

    void press(unsigned long window, const std::vector<std::string>& keys) {
        ASSERT_TRUE(test::sendKeys(screen.display(), window, keys)) << "xdotool failed";
    }

    // Waits for the program to end, so checks that need the complete output or the final list of
    // windows come after it. The code starts at -1 so that an untouched value does not look like
    // success.
    int exitCode() {
        int code = -1;
        EXPECT_TRUE(program.waitForExit(startSeconds, &code)) << "the program did not end; output:\n" << output();
        return code;
    }

    // Reads the file again on each call; while the program is still running the text may be
    // incomplete.
    std::string output() {
        const std::vector<unsigned char> bytes = test::readBytes(outputPath);
        return std::string(bytes.begin(), bytes.end());
    }

    // Members are destroyed in reverse order, so the process object goes before the screen its
    // program draws on.
    test::VirtualScreen screen;
    test::ChildProcess program;
    const test::ScratchDirectory scratchDirectory;
    // Has to stay below scratchDirectory, because members are initialised in the order they are
    // declared.
    const std::string& scratch = scratchDirectory.path();
    std::string outputPath;
    int runs = 0;
};

// Counts exact matches of the whole title; the cast makes the result comparable with unsigned
// literals.
static std::size_t countOf(const std::vector<std::string>& titles, const std::string& title) {
    return static_cast<std::size_t>(std::count(titles.begin(), titles.end(), title));
}

TEST_F(SetupEndToEnd, EnterAtOnceGivesA32BitFullScreen800x600Window) {
    startScreen(800, 600);
    // The same watch that sees no file opened on cancel sees the model read while loading here.
    FileOpenWatch files;
    ASSERT_TRUE(files.watch(std::string(QUILLOX_BUILD_DIR) + "/datas"));
    test::WindowWatcher watcher;
    launch(watcher, {});
    const unsigned long dialog = waitFor(watcher, dialogTitle);
    ASSERT_NE(dialog, 0ul);
    const test::ScreenRect box = watcher.geometry(dialog);
    // The middle of an 800x600 screen is 400, 300. The one-pixel tolerance covers a box of odd
    // size, whose middle falls on a half pixel.
    EXPECT_NEAR(box.x + box.width / 2.0, 400.0, 1.0) << "not centred";
    EXPECT_NEAR(box.y + box.height / 2.0, 300.0, 1.0) << "not centred";

    press(dialog, {"Return"});
    const unsigned long show = waitFor(watcher, showTitle);
    ASSERT_NE(show, 0ul);
    const test::ScreenRect window = watcher.geometry(show);
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    press(show, {"Escape"});

    EXPECT_EQ(exitCode(), 0);
    // Comparing the whole list also shows that no warning or error box came up between the two
    // windows.
    EXPECT_EQ(watcher.mappedTitles(), (std::vector<std::string>{dialogTitle, showTitle}));
    EXPECT_NE(output().find("setup dialog chose: 800x600, 32 bits, full screen"), std::string::npos) << output();
    const std::vector<std::string> opened = files.opened();
    EXPECT_NE(std::find(opened.begin(), opened.end(), "duck.3ds"), opened.end());
}

TEST_F(SetupEndToEnd, KeyboardChoiceOf1024x768At16BitsInAWindowWarnsOnceFirst) {
    startScreen(1280, 1024);
    test::WindowWatcher watcher;
    launch(watcher, {});
    const unsigned long dialog = waitFor(watcher, dialogTitle);
    ASSERT_NE(dialog, 0ul);
    // From "NINJA!": down the resolution group to 1024 x 768, Tab to Fullscreen and clear it, up
    // the depth group to 16 bpp, and Enter for the default button.
    press(dialog, {"Down", "Down", "Tab", "space", "Up", "Up", "Return"});

    const unsigned long warning = waitFor(watcher, "16 bpp sucks hard");
    ASSERT_NE(warning, 0ul);
    // Checked while the warning is still unanswered; after Return the show's window is expected.
    EXPECT_EQ(countOf(watcher.mappedTitles(), showTitle), 0u) << "the window opened before the warning";
    press(warning, {"Return"});
    const unsigned long show = waitFor(watcher, showTitle);
    ASSERT_NE(show, 0ul);
    const test::ScreenRect window = watcher.geometry(show);
    EXPECT_EQ(window.width, 1024);
    EXPECT_EQ(window.height, 768);
    press(show, {"Escape"});

    EXPECT_EQ(exitCode(), 0);
    // Counted after the exit, so a second warning at any point of the run would show.
    EXPECT_EQ(countOf(watcher.mappedTitles(), "16 bpp sucks hard"), 1u);
    EXPECT_NE(output().find("setup dialog chose: 1024x768, 16 bits, window"), std::string::npos) << output();
}

TEST_F(SetupEndToEnd, CancelEndsWithExitCodeZeroBeforeAnyWindowOrFile) {
    startScreen(800, 600);
    // The program runs where its data files are, and the kernel tells us if it opens one.
    const std::string run = scratch + "/run";
    const std::string datas = run + "/datas";
    std::filesystem::create_directories(datas);
    // The contents do not matter: the files exist so that an attempt to open one is reported under
    // its name. They are written before the watches start, so creating them is not counted.
    for (const char* name : {"vm2005-4.ogg", "s.pak", "duck.3ds"}) std::ofstream(datas + "/" + name) << "x";

    const std::vector<std::vector<std::string>> ways = {
        {"Escape"},                  // the Escape key
        {"Tab", "Tab", "space"},     // Tab to "ZONK!" and press it
        {"Tab", "Tab", "Return"},    // Enter on the focused "ZONK!"
        {"(windowclose)"},           // the window destroyed from outside, by another program
    };
    for (const auto& keys : ways) {
        const std::string which = "keys " + keys.front() + "...";
        // A new watch and a new watcher for each way out keep one run's events from being charged
        // to the next.
        FileOpenWatch files;
        ASSERT_TRUE(files.watch(run) && files.watch(datas));
        test::WindowWatcher watcher;
        launch(watcher, {}, run);
        const unsigned long dialog = waitFor(watcher, dialogTitle);
        ASSERT_NE(dialog, 0ul) << which;
        // The entry in parentheses is a marker and not a key: xdotool is run directly to destroy
        // the window, where the other entries go through press().
        if (keys.front() == "(windowclose)")
            ASSERT_EQ(test::runTool({"xdotool", "windowclose", std::to_string(dialog)}, {"DISPLAY=" + screen.display()}), 0);
        else
            press(dialog, keys);

        EXPECT_EQ(exitCode(), 0) << which;
        // GLib marks its critical messages with this word, so a toolkit complaint during shutdown
        // fails the test even when the exit code is 0.
        EXPECT_EQ(output().find("CRITICAL"), std::string::npos) << which << "\n" << output();
        EXPECT_EQ(watcher.mappedTitles(), std::vector<std::string>{dialogTitle}) << which;
        EXPECT_EQ(files.opened(), std::vector<std::string>{}) << which;
        EXPECT_EQ(output().find("window open"), std::string::npos) << which << "\n" << output();
    }
}

// The dialog's own drawing requests failing after another program destroyed its window are the
// window's end, not a fault of the program: closing it from outside is ZONK! whatever the timing.
TEST_F(SetupEndToEnd, ADialogDestroyedWithItsRepaintInFlightIsZonk) {
    startScreen(800, 600);
    test::WindowWatcher watcher;
    launch(watcher, {});
    const unsigned long dialog = waitFor(watcher, dialogTitle);
    ASSERT_NE(dialog, 0ul);
    watcher.destroyWithRepaintInFlight(dialog);
    EXPECT_EQ(exitCode(), 0) << output();
    // This phrase is part of the report an X client library prints for an unhandled protocol
    // error.
    EXPECT_EQ(output().find("X Window System error"), std::string::npos) << output();
    EXPECT_EQ(output().find("window open"), std::string::npos) << output();
}

TEST_F(SetupEndToEnd, AFullScreenModeTheDisplayLacksTakesTheDesktopsResolution) {
    startScreen(1024, 768);   // no 800 x 600 mode on this screen
    test::WindowWatcher watcher;
    launch(watcher, {});
    const unsigned long dialog = waitFor(watcher, dialogTitle);
    ASSERT_NE(dialog, 0ul);
    press(dialog, {"Return"});
    const unsigned long show = waitFor(watcher, showTitle);
    ASSERT_NE(show, 0ul);
    const test::ScreenRect window = watcher.geometry(show);
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.width, 1024);
    EXPECT_EQ(window.height, 768);
    press(show, {"Escape"});
    EXPECT_EQ(exitCode(), 0);
    // The title belongs to the box that offers a window instead, as the next test shows.
    EXPECT_EQ(countOf(watcher.mappedTitles(), "Vexo GL"), 0u) << "asked although the desktop's resolution does";
}

TEST_F(SetupEndToEnd, AFullScreenTheDisplayRefusesAsksForAWindow) {
    startScreen(1024, 768);   // no 800 x 600 mode on this screen, and (below) no desktop full screen
    struct Answer {
        const char* key;
        bool windowOpens;
    };
    // Return accepts the offer and the show opens at 800x600 in a window. Escape declines it, and
    // an ERROR box then has to be closed before the program ends. Both ways exit with 0.
    for (const Answer answer : {Answer{"Return", true}, Answer{"Escape", false}}) {
        const std::string which = std::string("answered with ") + answer.key;
        test::WindowWatcher watcher;
        launch(watcher, {}, QUILLOX_BUILD_DIR, {"QUILLOX_REFUSE_DESKTOP_FULLSCREEN=1"});
        const unsigned long dialog = waitFor(watcher, dialogTitle);
        ASSERT_NE(dialog, 0ul) << which;
        press(dialog, {"Return"});
        const unsigned long question = waitFor(watcher, "Vexo GL");
        ASSERT_NE(question, 0ul) << which;
        press(question, {answer.key});

        if (answer.windowOpens) {
            const unsigned long show = waitFor(watcher, showTitle);
            ASSERT_NE(show, 0ul) << which;
            const test::ScreenRect window = watcher.geometry(show);
            EXPECT_EQ(window.width, 800) << which;
            EXPECT_EQ(window.height, 600) << which;
            press(show, {"Escape"});
            EXPECT_EQ(countOf(watcher.mappedTitles(), "ERROR"), 0u) << which;
        } else {
            const unsigned long closing = waitFor(watcher, "ERROR");
            ASSERT_NE(closing, 0ul) << which;
            press(closing, {"Return"});
        }
        EXPECT_EQ(exitCode(), 0) << which;
        // Looked at after the exit, so a show window that opened late after a refusal is counted
        // as well.
        EXPECT_EQ(countOf(watcher.mappedTitles(), showTitle), answer.windowOpens ? 1u : 0u) << which;
    }
}

TEST_F(SetupEndToEnd, CommandLineSettingsReplaceTheDialog) {
    startScreen(1280, 1024);
    test::WindowWatcher watcher;
    launch(watcher, {"--size", "1024x768", "--windowed"});
    const unsigned long show = waitFor(watcher, showTitle);
    ASSERT_NE(show, 0ul);
    EXPECT_EQ(watcher.geometry(show).width, 1024);
    press(show, {"Escape"});
    EXPECT_EQ(exitCode(), 0);
    // Waiting for the show alone would not prove this, as a dialog could have come first; the list
    // covers the whole run.
    EXPECT_EQ(countOf(watcher.mappedTitles(), dialogTitle), 0u);
}

TEST_F(SetupEndToEnd, WithoutADisplayTheShowStartsWithTheStartValuesAndSaysSoOnce) {
    // The fixture's launch() needs a running screen to watch, so this test starts a process of its
    // own and sets outputPath by hand for output() to read.
    test::ChildProcess headless;
    outputPath = scratch + "/headless.txt";
    std::string error;
    ASSERT_TRUE(headless.start({QUILLOX_PROGRAM}, {"DISPLAY", "WAYLAND_DISPLAY", "QUILLOX_TRACE=1",
                                "LSAN_OPTIONS=suppressions=" QUILLOX_LSAN_SUPPRESSIONS},
                               QUILLOX_BUILD_DIR, outputPath, &error))
        << error;
    int code = -1;
    ASSERT_TRUE(headless.waitForExit(startSeconds, &code)) << output();
    EXPECT_EQ(code, 0);
    const std::string text = output();
    const std::string line = "quillox: the setup dialog cannot be shown (there is no display); starting at 800x600, "
                             "32 bits, full screen\n";
    const auto first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    // The search goes on behind the first message and uses a shorter phrase, so a repeat that
    // gives a different reason is found too.
    EXPECT_EQ(text.find("setup dialog cannot be shown", first + line.size()), std::string::npos) << "said more than once";
    EXPECT_NE(text.find("setup dialog not shown: 800x600, 32 bits, full screen"), std::string::npos) << text;
}

} // namespace
} // namespace quillox
