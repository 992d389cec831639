// dialog_win32_template.h - a DialogTemplate as the bytes of a Windows extended dialog template.
//
// What it does: win32DialogTemplate() lays a DialogTemplate out in the record format Windows'
// dialog manager reads (an extended dialog header, then one extended item record per control,
// each on a four-byte boundary, strings in UTF-16), with the window styles that the template's
// control kinds and ControlStyle flags stand for. win32/dialog_win32.cpp hands the bytes to the
// dialog manager; the function itself needs no Windows header, so it is built and tested on
// every desktop.
//
// How to use: keep the returned vector alive while the dialog runs and pass data() as the
// template. The bytes are little-endian whatever the host; data() is aligned by the allocator,
// which is more than the four bytes the records need.
//
// Layout notes:
// - The dialog is a captioned pop-up with a modal frame, centred by the system (so its own x, y
//   are 0), with the template's font at normal weight; it has no system menu and so no close box.
// - Push buttons, radio buttons, check boxes and group boxes are of the predefined Button class,
//   labels and pictures of the Static class; every item is a visible child.
// - NOTE: a Picture's title is empty, not its bitmap's resource number: our bitmaps are not
//   Windows resources (see embedded_bitmaps.h), so the dialog sets the picture itself once the
//   control exists.
//
// Any thread: a pure function of its argument.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dialog.h"

namespace quillox {

std::vector<std::uint8_t> win32DialogTemplate(const DialogTemplate& dialog);

} // namespace quillox
