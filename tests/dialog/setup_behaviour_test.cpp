// The setup dialog's behaviour and keyboard order, without any toolkit or display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/settings.h"
#include "app/setup_dialog.h"

namespace quillox {
namespace {

// Check states as the template's automatic buttons keep them: checking a radio button clears
// the other radio buttons of its group.
class TemplateSurface final : public DialogSurface {
public:
    // An id with no entry reads as unchecked, so a new surface has nothing checked until the
    // Opened event or a test checks something.
    std::map<int, bool> checks;
    bool finished = false;
    // Stays -1 until finish is called; the value has a meaning only once finished is true.
    int result = -1;

    bool isChecked(int id) const override {
        const auto found = checks.find(id);
        return found != checks.end() && found->second;
    }
    // An id that is not in the template comes back from findControl as an index not below
    // controlCount. That, or a control that is neither radio button nor check box, fails the
    // running test and returns before the map is touched.
    void setChecked(int id, bool checked) override {
        const DialogTemplate& dialog = setupDialogTemplate;
        const std::size_t index = findControl(dialog, id);
        ASSERT_LT(index, dialog.controlCount) << "no control " << id;
        const DialogControl& control = dialog.controls[index];
        ASSERT_TRUE(control.kind == ControlKind::RadioButton || control.kind == ControlKind::CheckBox)
            << "control " << id << " has no check";
        // The loop clears the whole group, the wanted button included, so the new state has to be
        // stored after it. Checking setup1024x768 first makes both resolution buttons false and
        // then sets that one true. Unchecking a radio button changes that button alone and may
        // leave its group with none checked.
        if (control.kind == ControlKind::RadioButton && checked) {
            for (std::size_t i = 0; i < dialog.controlCount; ++i)
                if (dialog.controls[i].kind == ControlKind::RadioButton && groupStart(dialog, i) == groupStart(dialog, index))
                    checks[dialog.controls[i].id] = false;
        }
        checks[id] = checked;
    }
    void finish(int value) override {
        finished = true;
        result = value;
    }
    // Geometry, focus and text have fixed answers, because these tests look only at the check
    // states and at the call to finish.
    DialogUnits units() const override { return {}; }
    PixelRect clientBounds() const override { return {}; }
    PixelRect controlBounds(std::size_t) const override { return {}; }
    bool isEnabled(std::size_t) const override { return true; }
    bool hasFocus(std::size_t) const override { return false; }
    bool showsText(std::size_t) const override { return true; }
    bool showsBitmap(std::size_t) const override { return false; }
};

class SetupDialogBehaviour : public ::testing::Test {
protected:
    // demoSettings outlives a single test and the OK command writes to it, so it goes back to its
    // start values before each test. The dialog member needs no reset, since GoogleTest builds a
    // new fixture for each test.
    void SetUp() override { demoSettings = DemoSettings{}; }
    TemplateSurface dialog;
};

TEST_F(SetupDialogBehaviour, OpensWith800x600At32BitsFullScreenAndTheDisabledBoxesChecked) {
    EXPECT_FALSE(setupDialogProc(dialog, DialogEvent::Opened, 0));
    // The map lists the unchecked choices too, so a dialog that opened with both buttons of a pair
    // checked would fail here.
    const std::map<int, bool> expected = {
        {setupKungFu, true},  {setupBeer, true},    {setupFullscreen, true}, {setup800x600, true},
        {setup1024x768, false}, {setup16Bits, false}, {setup32Bits, true},
    };
    for (const auto& [id, checked] : expected) EXPECT_EQ(dialog.isChecked(id), checked) << "control " << id;
    EXPECT_FALSE(dialog.finished);
}

struct OkCase {
    int resolution;
    int depth;
    bool fullscreen;
    DemoSettings expected;
};

TEST_F(SetupDialogBehaviour, OkWritesTheChoiceForEveryCombination) {
    const OkCase cases[] = {
        {setup800x600, setup32Bits, true, {800, 600, 32, 1, 1}},
        {setup800x600, setup32Bits, false, {800, 600, 32, 0, 1}},
        {setup800x600, setup16Bits, true, {800, 600, 16, 1, 1}},
        {setup800x600, setup16Bits, false, {800, 600, 16, 0, 1}},
        {setup1024x768, setup32Bits, true, {1024, 768, 32, 1, 1}},
        {setup1024x768, setup32Bits, false, {1024, 768, 32, 0, 1}},
        {setup1024x768, setup16Bits, true, {1024, 768, 16, 1, 1}},
        {setup1024x768, setup16Bits, false, {1024, 768, 16, 0, 1}},
    };
    // Settings and surface both start anew in each round. An unchecked full screen box writes 0
    // while a checked one writes nothing, so the 0 from the second case would otherwise survive
    // into the third, which expects 1.
    for (const OkCase& c : cases) {
        demoSettings = DemoSettings{};
        TemplateSurface surface;
        setupDialogProc(surface, DialogEvent::Opened, 0);
        // The choices come after Opened because that event sets the opening checks and would
        // overwrite them. Checking one button of a pair is enough, as the surface clears the
        // other.
        surface.setChecked(c.resolution, true);
        surface.setChecked(c.depth, true);
        surface.setChecked(setupFullscreen, c.fullscreen);

        EXPECT_TRUE(setupDialogProc(surface, DialogEvent::Command, setupOk));
        const std::string which = std::to_string(c.resolution) + "/" + std::to_string(c.depth) + "/" +
                                  (c.fullscreen ? "full screen" : "window");
        EXPECT_EQ(demoSettings.width, c.expected.width) << which;
        EXPECT_EQ(demoSettings.height, c.expected.height) << which;
        EXPECT_EQ(demoSettings.colorBits, c.expected.colorBits) << which;
        EXPECT_EQ(demoSettings.fullscreen, c.expected.fullscreen) << which;
        EXPECT_EQ(demoSettings.running, 1) << which;
        EXPECT_TRUE(surface.finished) << which;
        EXPECT_EQ(surface.result, setupOk) << which;
    }
}

// Opened checks the box although the setting is 0. A dialog that wrote 1 for a checked box would
// therefore be caught here, where the start value of 1 would hide it.
TEST_F(SetupDialogBehaviour, AFullScreenCheckKeepsWhatFullScreenAlreadyWas) {
    // Checked means "leave it": only unchecking writes.
    demoSettings.fullscreen = 0;
    setupDialogProc(dialog, DialogEvent::Opened, 0);
    setupDialogProc(dialog, DialogEvent::Command, setupOk);
    EXPECT_EQ(demoSettings.fullscreen, 0);
}

TEST_F(SetupDialogBehaviour, ClicksOnTheChoicesChangeNothingUntilOk) {
    setupDialogProc(dialog, DialogEvent::Opened, 0);
    dialog.setChecked(setup1024x768, true);
    dialog.setChecked(setup16Bits, true);
    // The false result says that the dialog leaves these commands alone: the check marks belong to
    // the surface, and the settings are read from them at OK. The disabled boxes are sent as well
    // and must be ignored in the same way.
    for (int id : {setup800x600, setup1024x768, setup16Bits, setup32Bits, setupFullscreen, setupBeer, setupKungFu})
        EXPECT_FALSE(setupDialogProc(dialog, DialogEvent::Command, id)) << "control " << id;
    EXPECT_FALSE(dialog.finished);
    EXPECT_EQ(demoSettings.width, 800);
    EXPECT_EQ(demoSettings.colorBits, 32);
}

// What the cancelled process leaves behind, seen from its own exit handlers.
struct ExitWitness {
    // Destructors of static objects run in std::exit but not in _exit or abort, so this line on
    // stderr shows which way the process ended.
    ~ExitWitness() { std::fprintf(stderr, "static objects destroyed\n"); }
};

// Runs as an exit handler, so it prints the value that Cancel left in demoSettings at the moment
// the process ended.
static void reportRunning() { std::fprintf(stderr, "running=%d\n", static_cast<int>(demoSettings.running)); }

TEST_F(SetupDialogBehaviour, CancelEndsTheProcessWithExitCodeZeroThroughTheNormalExit) {
    // In this style GoogleTest starts the test program again for the child and runs this test from
    // its beginning, instead of going on in a forked copy of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit handlers and static destructors run in the reverse order of their registration. The
    // witness is built before atexit is called, so running=0 is printed first and the destructor's
    // line second, as the pattern expects. If Cancel came back to its caller, the block would run
    // to its end and the death test would fail, with "cancel returned" in the output.
    EXPECT_EXIT(
        {
            static ExitWitness witness;
            (void)witness;
            std::atexit(reportRunning);
            setupDialogProc(dialog, DialogEvent::Opened, 0);
            setupDialogProc(dialog, DialogEvent::Command, setupCancel);
            std::fprintf(stderr, "cancel returned\n");
        },
        ::testing::ExitedWithCode(0), "running=0\nstatic objects destroyed");
}

// ---- keyboard order over the template ----------------------------------------------------------

static int idAt(std::size_t index) { return setupDialogTemplate.controls[index].id; }
// The tables below name controls by id, while the navigation functions take and return indexes
// into the template; these two helpers translate between them.
static std::size_t indexOf(int id) { return findControl(setupDialogTemplate, id); }

TEST(SetupDialogKeyboard, TabVisitsTheEnabledTabStopsInTemplateOrder) {
    const DialogTemplate& dialog = setupDialogTemplate;
    // Nothing focused yet: Tab starts at the first tab stop.
    EXPECT_EQ(idAt(nextTabStop(dialog, dialog.controlCount, false)), setupOk);
    // The disabled check boxes are skipped, and the order wraps round.
    std::vector<int> forwards;
    // Each step starts from the stop reached before, because at is assigned inside the call. There
    // are three enabled stops, so the third step wraps back to setupOk and the fourth repeats the
    // first.
    std::size_t at = indexOf(setupOk);
    for (int i = 0; i < 4; ++i) forwards.push_back(idAt(at = nextTabStop(dialog, at, false)));
    EXPECT_EQ(forwards, (std::vector<int>{setupFullscreen, setupCancel, setupOk, setupFullscreen}));
    std::vector<int> backwards;
    // setupOk is the first stop, so one step back wraps at once to the last enabled one,
    // setupCancel.
    at = indexOf(setupOk);
    for (int i = 0; i < 3; ++i) backwards.push_back(idAt(at = nextTabStop(dialog, at, true)));
    EXPECT_EQ(backwards, (std::vector<int>{setupCancel, setupFullscreen, setupOk}));
}

TEST(SetupDialogKeyboard, ArrowsStayInTheGroupAndReachTheRadioButtons) {
    const DialogTemplate& dialog = setupDialogTemplate;
    struct Move {
        int from;
        bool backwards;
        int to;
    };
    // The moves walk two rings in both directions: setupOk with the two resolutions, and the two
    // depths with setupFullscreen. A push button or check box can thus share a group with radio
    // buttons, and an arrow key leads from one to the other.
    const Move moves[] = {
        {setupOk, false, setup800x600},        {setup800x600, false, setup1024x768},
        {setup1024x768, false, setupOk},       {setupOk, true, setup1024x768},
        {setupFullscreen, true, setup32Bits},  {setup32Bits, true, setup16Bits},
        {setup16Bits, true, setupFullscreen},  {setup16Bits, false, setup32Bits},
        {setupCancel, false, setupCancel},     // alone in its group: the disabled box does not count
    };
    for (const Move& move : moves)
        EXPECT_EQ(idAt(nextInGroup(dialog, indexOf(move.from), move.backwards)), move.to)
            << move.from << (move.backwards ? " back" : " on");
}

// TemplateSurface::setChecked relies on this as well: if both pairs had the same group start,
// choosing a depth would clear the chosen resolution.
TEST(SetupDialogKeyboard, TheTwoRadioPairsAreSeparateGroups) {
    const DialogTemplate& dialog = setupDialogTemplate;
    EXPECT_EQ(groupStart(dialog, indexOf(setup800x600)), groupStart(dialog, indexOf(setup1024x768)));
    EXPECT_EQ(groupStart(dialog, indexOf(setup16Bits)), groupStart(dialog, indexOf(setup32Bits)));
    EXPECT_NE(groupStart(dialog, indexOf(setup800x600)), groupStart(dialog, indexOf(setup16Bits)));
}

TEST(DialogUnits, ConvertWithTheFontsBaseUnitsRoundedToTheNearestPixel) {
    // Verdana 8 pt on a 96 dpi screen: 7 pixels average width, 13 pixels line height. The banner
    // control, 147 x 62 units, is then just the 255 x 98 picture inside its border.
    const DialogUnits verdana{7, 13};
    // A horizontal unit is a quarter of the average character width and a vertical one an eighth
    // of the line height. So 151 gives 151 * 7 / 4 = 264.25, hence 264, across and 151 * 13 / 8 =
    // 245.375, hence 245, down; 62 down gives 100.75 and rounds up to 101.
    EXPECT_EQ(verdana.toPixelsX(151), 264);
    EXPECT_EQ(verdana.toPixelsY(151), 245);
    EXPECT_EQ(verdana.toPixelsX(147), 257);
    EXPECT_EQ(verdana.toPixelsY(62), 101);
    EXPECT_EQ(verdana.toPixelsX(2), 4);   // 3.5 rounds up
    EXPECT_EQ(verdana.toPixelsY(0), 0);
}

} // namespace
} // namespace quillox
