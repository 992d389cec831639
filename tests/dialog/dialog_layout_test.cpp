// The setup dialog as GTK lays it out, on an X server of the test's own: every control where the
// template puts it, the initial states on the real widgets, and the radio groups kept apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/setup_dialog.h"
#include "tests/support/x_session.h"

// Sanitizer builds: the font cache that fontconfig keeps for the life of the process is not a
// leak of ours. The same entries as tests/lsan.supp, for when this test runs outside CTest.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace quillox {
namespace {

// What the shown hook saw; filled inside the dialog's event loop, checked after it returns.
struct Observed {
    DialogUnits units;
    PixelRect client;
    std::vector<PixelRect> bounds;
    std::vector<bool> enabled, focused, text, bitmap;
    std::map<int, bool> checks;
    std::map<int, bool> checksAfter16Bits, checksAfter1024;
};
Observed observed;

void observe(DialogSurface& dialog) {
    observed.units = dialog.units();
    observed.client = dialog.clientBounds();
    const DialogTemplate& t = setupDialogTemplate;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        observed.bounds.push_back(dialog.controlBounds(i));
        observed.enabled.push_back(dialog.isEnabled(i));
        observed.focused.push_back(dialog.hasFocus(i));
        observed.text.push_back(dialog.showsText(i));
        observed.bitmap.push_back(dialog.showsBitmap(i));
    }
    const int ids[] = {setup800x600, setup1024x768, setup16Bits, setup32Bits, setupFullscreen, setupBeer, setupKungFu};
    for (int id : ids) observed.checks[id] = dialog.isChecked(id);
    dialog.setChecked(setup16Bits, true);
    for (int id : ids) observed.checksAfter16Bits[id] = dialog.isChecked(id);
    dialog.setChecked(setup1024x768, true);
    for (int id : ids) observed.checksAfter1024[id] = dialog.isChecked(id);
    dialog.finish(42);
}

class SetupDialogOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        screen = new test::VirtualScreen;
        if (!screen->start(1024, 768, &error)) {
            startError = error;
            return;
        }
        setenv("DISPLAY", screen->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        demoSettings = DemoSettings{};
        run = runDialog(setupDialogTemplate, setupDialogProc, observe);
    }
    static void TearDownTestSuite() {
        delete screen;
        screen = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(startError.empty()) << startError;
        ASSERT_TRUE(run.shown) << run.error;
        ASSERT_EQ(observed.bounds.size(), setupDialogTemplate.controlCount) << "the dialog was never laid out";
    }

    static test::VirtualScreen* screen;
    static std::string startError;
    static DialogRun run;
};

test::VirtualScreen* SetupDialogOnScreen::screen = nullptr;
std::string SetupDialogOnScreen::startError;
DialogRun SetupDialogOnScreen::run;

TEST_F(SetupDialogOnScreen, FinishesWithTheValueItWasGivenAndLeavesTheSettingsAlone) {
    EXPECT_EQ(run.result, 42);
    EXPECT_EQ(demoSettings.width, 800);
    EXPECT_EQ(demoSettings.colorBits, 32);
    EXPECT_EQ(demoSettings.fullscreen, 1);
}

TEST_F(SetupDialogOnScreen, UsesVerdanaOrAFreeSansWithSensibleDialogUnits) {
    // Whichever font, 8 points on a screen gives base units near Verdana's 7 x 13 pixels.
    EXPECT_FALSE(run.fontFamily.empty());
    if (run.fontFamily != "Verdana") {
        EXPECT_TRUE(run.fontFamily == "DejaVu Sans" || run.fontFamily == "Sans") << run.fontFamily;
    }
    EXPECT_GE(observed.units.baseWidth, 5);
    EXPECT_LE(observed.units.baseWidth, 9);
    EXPECT_GE(observed.units.baseHeight, 10);
    EXPECT_LE(observed.units.baseHeight, 17);
}

TEST_F(SetupDialogOnScreen, ClientAreaIs151By151Units) {
    EXPECT_EQ(observed.client.width, observed.units.toPixelsX(setupDialogTemplate.width));
    EXPECT_EQ(observed.client.height, observed.units.toPixelsY(setupDialogTemplate.height));
}

TEST_F(SetupDialogOnScreen, EveryControlSitsAtItsTemplateRectangle) {
    const DialogTemplate& t = setupDialogTemplate;
    const DialogUnits& u = observed.units;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const DialogControl& row = t.controls[i];
        const PixelRect& got = observed.bounds[i];
        const std::string which = "control " + std::to_string(i + 1) + " (" + (row.text ? row.text : "no text") + ")";
        EXPECT_EQ(got.x, u.toPixelsX(row.x)) << which;
        EXPECT_EQ(got.y, u.toPixelsY(row.y)) << which;
        if (row.kind == ControlKind::Picture && observed.bitmap[i]) {
            // At the bitmap's own size inside a one-pixel border.
            EXPECT_EQ(got.width, 255 + 2) << which;
            EXPECT_EQ(got.height, 98 + 2) << which;
        } else if (row.kind == ControlKind::Label) {
            // A label may run past its box when the font is wider than the template's.
            EXPECT_GE(got.width, u.toPixelsX(row.width)) << which;
            EXPECT_EQ(got.height, u.toPixelsY(row.height)) << which;
        } else {
            EXPECT_EQ(got.width, u.toPixelsX(row.width)) << which;
            EXPECT_EQ(got.height, u.toPixelsY(row.height)) << which;
        }
    }
}

TEST_F(SetupDialogOnScreen, StartsWithTheInitialStatesOnTheWidgets) {
    const std::map<int, bool> expected = {
        {setup800x600, true}, {setup1024x768, false}, {setup16Bits, false}, {setup32Bits, true},
        {setupFullscreen, true}, {setupBeer, true}, {setupKungFu, true},
    };
    EXPECT_EQ(observed.checks, expected);
}

TEST_F(SetupDialogOnScreen, TheTwoRadioPairsAreIndependent) {
    EXPECT_TRUE(observed.checksAfter16Bits[setup16Bits]);
    EXPECT_FALSE(observed.checksAfter16Bits[setup32Bits]);
    EXPECT_TRUE(observed.checksAfter16Bits[setup800x600]) << "selecting a depth cleared the resolution";
    EXPECT_TRUE(observed.checksAfter1024[setup1024x768]);
    EXPECT_FALSE(observed.checksAfter1024[setup800x600]);
    EXPECT_TRUE(observed.checksAfter1024[setup16Bits]) << "selecting a resolution cleared the depth";
}

TEST_F(SetupDialogOnScreen, DisabledBoxesFocusAndHiddenTexts) {
    const DialogTemplate& t = setupDialogTemplate;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const DialogControl& row = t.controls[i];
        EXPECT_EQ(observed.enabled[i], (row.style & Disabled) == 0) << "control " << i + 1;
        EXPECT_EQ(observed.focused[i], row.id == setupOk) << "control " << i + 1;
    }
    // The ten-unit radio buttons show no text of their own; the others show theirs in full.
    for (int id : {setup16Bits, setup32Bits}) EXPECT_FALSE(observed.text[findControl(t, id)]) << id;
    for (int id : {setupOk, setupCancel, setup800x600, setup1024x768})
        EXPECT_TRUE(observed.text[findControl(t, id)]) << id;
}

TEST_F(SetupDialogOnScreen, ShowsTheBannerBitmapTheProgramCarries) {
    const DialogTemplate& t = setupDialogTemplate;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        if (t.controls[i].kind == ControlKind::Picture) {
            EXPECT_TRUE(observed.bitmap[i]) << "bitmap " << t.controls[i].bitmapId;
        }
    }
}

} // namespace
} // namespace quillox
