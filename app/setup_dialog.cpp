// The setup dialog's template and behaviour.
#include "app/setup_dialog.h"

#include <cstdio>
#include <cstdlib>

#include "app/settings.h"
#include "app/trace.h"
#include "resources/bitmap_ids.h"

namespace quillox {

// ---- template 149 ------------------------------------------------------------------------------

// One row per control, in template order, which is also the tab order. Positions and sizes are
// dialog units. NOTE: the radio buttons 1010 and 1011 are ten units wide on purpose: their own
// text ("Radio1") has no room and the labels beside them name them; the check boxes likewise.
static const DialogControl setupControls[] = {
    // id, kind, text, x, y, width, height, style, bitmap
    {setupOk, ControlKind::PushButton, "NINJA!", 17, 129, 58, 14, DefaultButton | Flat | TabStop, 0},
    {setup800x600, ControlKind::RadioButton, "800 x 600", 19, 79, 45, 10, 0, 0},
    {setup1024x768, ControlKind::RadioButton, "1024 x 768", 19, 89, 50, 10, 0, 0},
    {-1, ControlKind::GroupBox, "Resolution", 17, 70, 58, 30, 0, 0},
    {setup16Bits, ControlKind::RadioButton, "Radio1", 82, 79, 10, 10, StartsGroup, 0},
    {setup32Bits, ControlKind::RadioButton, "Radio1", 82, 89, 10, 10, 0, 0},
    {-1, ControlKind::Label, "16 bpp", 92, 79, 30, 10, 0, 0},
    {-1, ControlKind::Label, "32 bpp", 92, 89, 25, 10, 0, 0},
    {-1, ControlKind::GroupBox, "Misc stuff", 78, 103, 54, 42, 0, 0},
    {setupFullscreen, ControlKind::CheckBox, nullptr, 82, 112, 10, 10, TabStop, 0},
    {-1, ControlKind::Label, "Fullscreen", 96, 113, 33, 10, StartsGroup, 0},
    {setupBeer, ControlKind::CheckBox, nullptr, 82, 122, 10, 10, Disabled | TabStop, 0},
    {-1, ControlKind::Label, "Beer", 96, 123, 17, 10, StartsGroup, 0},
    {setupCancel, ControlKind::PushButton, "ZONK!", 17, 107, 58, 14, DefaultButton | Flat | TabStop, 0},
    {-1, ControlKind::Picture, nullptr, 2, 1, 147, 62, Border, dialogBannerBitmap},
    {-1, ControlKind::GroupBox, "Depth", 78, 70, 54, 30, 0, 0},
    {setupKungFu, ControlKind::CheckBox, nullptr, 82, 133, 16, 8, Disabled | TabStop, 0},
    {-1, ControlKind::Label, "Kung Fu", 96, 132, 31, 11, StartsGroup, 0},
};

const DialogTemplate setupDialogTemplate = {
    "Velmora 2005 Quillox by Tarnel",
    "Verdana",
    8,
    151,
    151,
    setupOk,
    setupCancel,
    setupControls,
    sizeof setupControls / sizeof setupControls[0],
};

// ---- behaviour ---------------------------------------------------------------------------------

// Checks `chosen` and clears the other buttons first..last.
static void selectRadio(DialogSurface& dialog, int first, int last, int chosen) {
    for (int id = first; id <= last; ++id) dialog.setChecked(id, id == chosen);
}

static void applyChoice(const DialogSurface& dialog) {
    // Unchecked clears full screen; checked leaves whatever the start value was.
    if (!dialog.isChecked(setupFullscreen)) demoSettings.fullscreen = 0;
    demoSettings.colorBits = dialog.isChecked(setup16Bits) ? 16 : 32;
    if (dialog.isChecked(setup800x600)) {
        demoSettings.width = 800;
        demoSettings.height = 600;
    } else if (dialog.isChecked(setup1024x768)) {
        demoSettings.width = 1024;
        demoSettings.height = 768;
    }
}

bool setupDialogProc(DialogSurface& dialog, DialogEvent event, int controlId) {
    switch (event) {
    case DialogEvent::Opened:
        dialog.setChecked(setupKungFu, true);
        dialog.setChecked(setupBeer, true);
        dialog.setChecked(setupFullscreen, true);
        selectRadio(dialog, setup800x600, setup1024x768, setup800x600);
        selectRadio(dialog, setup16Bits, setup32Bits, setup32Bits);
        return false;
    case DialogEvent::Command:
        if (controlId == setupOk) {
            applyChoice(dialog);
            dialog.finish(setupOk);
            return true;
        }
        if (controlId == setupCancel) {
            // NOTE: the viewer left before anything was opened: the normal process exit, so
            // static objects are destroyed and buffered output is written, and nothing after it.
            demoSettings.running = 0;
            std::exit(0);
        }
        return false;
    }
    return false;
}

// ---- running it --------------------------------------------------------------------------------

static void traceChoice(const char* how) {
    char line[128];
    std::snprintf(line, sizeof line, "%s: %dx%d, %d bits, %s", how, static_cast<int>(demoSettings.width),
                  static_cast<int>(demoSettings.height), static_cast<int>(demoSettings.colorBits),
                  demoSettings.fullscreen != 0 ? "full screen" : "window");
    traceStep(line);
}

void runSetupDialog() {
    const DialogRun run = runDialog(setupDialogTemplate, setupDialogProc);
    if (!run.shown) {
        std::fprintf(stderr, "quillox: the setup dialog cannot be shown (%s); starting at %dx%d, %d bits, %s\n",
                     run.error.c_str(), static_cast<int>(demoSettings.width),
                     static_cast<int>(demoSettings.height), static_cast<int>(demoSettings.colorBits),
                     demoSettings.fullscreen != 0 ? "full screen" : "in a window");
        traceChoice("setup dialog not shown");
        return;
    }
    traceChoice("setup dialog chose");
}

} // namespace quillox
