// setup_dialog.h - the setup dialog: resolution, colour depth and full screen, before the show.
//
// What it does: runSetupDialog() shows the dialog (template 149, kept as data below) and writes
// the viewer's choice into demoSettings. "NINJA!" (or Enter) goes on with the choice; "ZONK!"
// (or Escape) ends the program at once with exit code 0, before any window or file is opened.
// When no dialog can be shown (no display), it says so in one line on standard error and the
// show starts with the start values of demoSettings.
//
// setupDialogProc() is the dialog's behaviour, apart from the toolkit so tests can drive it with
// any DialogSurface.
//
// Threads: main thread, before anything else of the show exists.
#pragma once

#include "platform/dialog.h"

namespace quillox {

// Control ids of the setup dialog.
enum SetupControl : int {
    setupOk = 1,              // "NINJA!"
    setupCancel = 2,          // "ZONK!"
    setup800x600 = 1006,
    setup1024x768 = 1007,
    setup16Bits = 1010,
    setup32Bits = 1011,
    setupFullscreen = 1012,
    setupBeer = 1014,         // disabled, shown checked, never read
    setupKungFu = 1015,       // disabled, shown checked, never read
};

extern const DialogTemplate setupDialogTemplate;

// Opened: the initial states. Command setupOk: writes fullscreen, colorBits, width and height
// into demoSettings and finishes the dialog with setupOk; returns true. Command setupCancel:
// clears demoSettings.running and ends the process with exit code 0 through the normal exit
// (static objects are destroyed); never returns. Anything else: returns false.
bool setupDialogProc(DialogSurface& dialog, DialogEvent event, int controlId);

// Shows the dialog and returns once the viewer has chosen (Cancel does not return).
void runSetupDialog();

} // namespace quillox
