// dialog_template.cpp - the plain functions over a DialogTemplate that every dialog backend shares.
//
// Dialog units and the template's keyboard order (see dialog.h). Nothing here touches a display,
// so tests check the order without one and the GTK and Win32 backends read the same rules.
//
// Any thread: pure functions of their arguments.
#include "platform/dialog.h"

namespace quillox {

// ---- dialog units ------------------------------------------------------------------------------

static int scaleRounded(int units, int base, int divisor) {
    // Widened before multiplying, so a large coordinate cannot overflow int.
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    // Rounds to nearest, halves away from zero. Division truncates towards zero, so a negative
    // product is negated first: 7 units at base 6 over 4 give (42 + 2) / 4 = 11, and -7 give -11.
    return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

int DialogUnits::toPixelsX(int units) const { return scaleRounded(units, baseWidth, 4); }
int DialogUnits::toPixelsY(int units) const { return scaleRounded(units, baseHeight, 8); }

// ---- keyboard navigation -----------------------------------------------------------------------

bool controlTakesFocus(const DialogControl& control) {
    if ((control.style & Disabled) != 0) return false;
    return control.kind == ControlKind::PushButton || control.kind == ControlKind::RadioButton ||
           control.kind == ControlKind::CheckBox;
}

// The first control begins a group even without StartsGroup. A non-zero index must be below
// controlCount, since its style is read at once.
std::size_t groupStart(const DialogTemplate& dialog, std::size_t index) {
    while (index > 0 && (dialog.controls[index].style & StartsGroup) == 0) --index;
    return index;
}

static std::size_t groupEnd(const DialogTemplate& dialog, std::size_t start) {
    // Starts one past start, whose own StartsGroup flag would otherwise end the group immediately.
    // The result is exclusive.
    std::size_t end = start + 1;
    while (end < dialog.controlCount && (dialog.controls[end].style & StartsGroup) == 0) ++end;
    return end;
}

static std::size_t stepRound(std::size_t index, std::size_t first, std::size_t end, bool backwards) {
    if (backwards) return index == first ? end - 1 : index - 1;
    return index + 1 >= end ? first : index + 1;
}

std::size_t nextTabStop(const DialogTemplate& dialog, std::size_t from, bool backwards) {
    const std::size_t count = dialog.controlCount;
    if (count == 0) return from;
    // An out-of-range from, such as findControl's not-found result, is placed so that the first
    // step wraps: with 5 controls, forwards goes 4 to 0 and backwards 0 to 4.
    std::size_t index = from < count ? from : (backwards ? 0 : count - 1);
    // Exactly count steps visit each control once, ending on the starting one, so a lone tab stop
    // finds itself and a dialog without any still terminates.
    for (std::size_t step = 0; step < count; ++step) {
        index = stepRound(index, 0, count, backwards);
        const DialogControl& control = dialog.controls[index];
        if ((control.style & TabStop) != 0 && controlTakesFocus(control)) return index;
    }
    return from;
}

std::size_t nextInGroup(const DialogTemplate& dialog, std::size_t from, bool backwards) {
    if (from >= dialog.controlCount) return from;
    const std::size_t first = groupStart(dialog, from);
    const std::size_t end = groupEnd(dialog, first);
    std::size_t index = from;
    for (std::size_t step = first; step < end; ++step) {
        index = stepRound(index, first, end, backwards);
        // Back at the start: no other control in the group takes focus, so from is returned
        // unchanged.
        if (index == from) break;
        if (controlTakesFocus(dialog.controls[index])) return index;
    }
    return from;
}

std::size_t findControl(const DialogTemplate& dialog, int id) {
    for (std::size_t i = 0; i < dialog.controlCount; ++i)
        if (dialog.controls[i].id == id) return i;
    // One past the last index means not found; callers must check before indexing.
    return dialog.controlCount;
}

} // namespace quillox
