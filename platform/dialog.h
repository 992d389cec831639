// dialog.h - modal dialogs laid out from template data, shown by the system's own toolkit.
//
// What it does: a dialog is described as data (DialogTemplate: caption, font, size and one
// DialogControl row per control, positions in dialog units) and shown modally by runDialog(),
// which converts dialog units to pixels from the font's metrics and places every control at its
// fixed position. The caller's DialogProcedure decides what the dialog does: it is told when the
// dialog opens and whenever a button is activated, and it reads and sets the buttons' checks and
// closes the dialog through DialogSurface. Nothing in here knows any particular dialog.
//
// How to use: keep the template as a constant table, write a procedure, call runDialog(); it
// returns once the procedure has called DialogSurface::finish(). When no dialog can be made (no
// display, GTK cannot start, Windows refuses the template) it returns at once with
// shown == false and the reason.
//
// Keyboard, as dialog templates have always meant it: Tab and Shift+Tab visit the enabled
// controls marked TabStop, in template order; the arrow keys move within the current group (a
// group runs from a control marked StartsGroup up to the next one) and select a radio button they
// land on; Space presses the focused button; Enter sends the focused push button's command, or
// the template's default command when the focus is elsewhere; Escape and closing the window send
// the cancel command.
//
// Backends: dialog_gtk.cpp on Linux (GTK 3, the keyboard rules above written out by hand);
// win32/dialog_win32.cpp on Windows (the template handed to the system's dialog manager, which
// keeps the keyboard as Windows users know it: there, the selected radio button of a group is
// the group's tab stop). The plain functions over the template below (dialog_template.cpp) are
// shared by both and need no display.
//
// Threads: main thread only. dialog_gtk.cpp is the only file of the program that includes GTK.
#pragma once

#include <cstddef>
#include <string>

namespace quillox {

// ---- template data -----------------------------------------------------------------------------

enum class ControlKind {
    PushButton,
    RadioButton,   // automatic: selecting one clears the others of its group
    CheckBox,      // automatic: a click toggles it
    GroupBox,      // a frame with a title
    Label,         // static text
    Picture,       // a bitmap at its own size
};

// Style flags of a control, or-ed together.
enum ControlStyle : unsigned {
    StartsGroup = 1u << 0,
    TabStop = 1u << 1,
    Disabled = 1u << 2,
    DefaultButton = 1u << 3,   // drawn as a default push button
    Flat = 1u << 4,            // push button drawn with a plain one-line border
    Border = 1u << 5,          // a one-pixel frame around the control (pictures)
};

struct DialogControl {
    int id;              // the command id a button sends; -1 for controls that never talk
    ControlKind kind;
    const char* text;    // nullptr for none
    int x, y;            // dialog units, from the client area's top-left corner
    int width, height;   // dialog units; a Picture takes its bitmap's size instead
    unsigned style;      // ControlStyle flags
    unsigned bitmapId;   // Picture only: the embedded bitmap shown
};

struct DialogTemplate {
    const char* caption;
    const char* fontFamily;          // used when installed; a free sans takes its place otherwise
    int fontPoints;
    int width, height;               // client area, dialog units
    int defaultCommand;              // what Enter sends when the focus is not on a push button
    int cancelCommand;               // what Escape and closing the window send
    const DialogControl* controls;   // template order, which is also the tab order
    std::size_t controlCount;
};

// ---- dialog units ------------------------------------------------------------------------------

// The font's base units: the average width of the 52 Latin letters and the height of a line,
// in pixels. A dialog unit is a quarter of the first horizontally and an eighth of the second
// vertically, so a template keeps its proportions whatever font and screen it meets.
struct DialogUnits {
    int baseWidth = 0;
    int baseHeight = 0;
    int toPixelsX(int units) const;   // rounded to the nearest pixel
    int toPixelsY(int units) const;
};

// ---- keyboard navigation (no display needed) ---------------------------------------------------

// True for the controls that can hold the keyboard focus: enabled buttons of any kind.
bool controlTakesFocus(const DialogControl& control);
// Index of the control that starts the group holding controls[index]; the first control
// always starts a group.
std::size_t groupStart(const DialogTemplate& dialog, std::size_t index);
// The next (or previous) enabled TabStop control after `from`, wrapping round; `from` when there
// is no other. `from` may be dialog.controlCount to mean "nothing focused yet".
std::size_t nextTabStop(const DialogTemplate& dialog, std::size_t from, bool backwards);
// The next (or previous) control of the same group that takes the focus, wrapping round within
// the group; `from` when there is no other.
std::size_t nextInGroup(const DialogTemplate& dialog, std::size_t from, bool backwards);
// Index of the first control with this id, or dialog.controlCount.
std::size_t findControl(const DialogTemplate& dialog, int id);

// ---- running a dialog --------------------------------------------------------------------------

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The shown dialog as its procedure sees it. Controls are named by id (the first with that id);
// unknown ids and controls that are not check or radio buttons read unchecked and ignore sets.
class DialogSurface {
public:
    virtual bool isChecked(int id) const = 0;
    // Checking a radio button clears the others of its group, as a click would.
    virtual void setChecked(int id, bool checked) = 0;
    // Closes the dialog; runDialog() returns this result once the procedure has returned.
    virtual void finish(int result) = 0;

    // For tests and diagnostics: where the controls ended up.
    virtual DialogUnits units() const = 0;
    virtual PixelRect clientBounds() const = 0;   // the client area, in screen pixels
    virtual PixelRect controlBounds(std::size_t index) const = 0;   // relative to the client area
    virtual bool isEnabled(std::size_t index) const = 0;
    virtual bool hasFocus(std::size_t index) const = 0;
    virtual bool showsText(std::size_t index) const = 0;    // false when the text had no room
    virtual bool showsBitmap(std::size_t index) const = 0;  // Picture: the bitmap was found

protected:
    ~DialogSurface() = default;
};

enum class DialogEvent {
    Opened,    // before the dialog is shown: set up initial states here
    Command,   // a button was clicked or a key sent its command; controlId says which
};

// Returns true when it handled the event (the result is informative only).
using DialogProcedure = bool (*)(DialogSurface& dialog, DialogEvent event, int controlId);

struct DialogRun {
    bool shown = false;   // false: the dialog could not be made; see error
    int result = 0;       // the value given to finish()
    std::string error;
    std::string fontFamily;   // the family the dialog was laid out with (UTF-8)
};

// For tests: called once when the dialog is on screen and laid out, from inside its event loop.
using DialogShownHook = void (*)(DialogSurface& dialog);

DialogRun runDialog(const DialogTemplate& dialog, DialogProcedure procedure, DialogShownHook shown = nullptr);

} // namespace quillox
