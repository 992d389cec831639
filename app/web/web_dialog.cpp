// web_dialog.cpp - what the page's setup dialog takes from the show, so that the page and the
// desktop program say the same words.
//
//   quilloxWebDepthWarningCaption(colorBits)   the caption and the text of the message box a show
//   quilloxWebDepthWarningText(colorBits)      at that depth opens with (depthWarning, app/demo.h);
//                                              0 when the depth needs none
//   quilloxWebSetGentle(on)                    the gentle show (scenes/gentle_show.h) or the show,
//                                              for every show started after it
//
// The strings live as long as the program. Main thread only.
#include "app/demo.h"
#include "scenes/gentle_show.h"

extern "C" {

const char* quilloxWebDepthWarningCaption(int colorBits) {
    const quillox::BoxText* warning = quillox::depthWarning(colorBits);
    return warning != nullptr ? warning->caption : nullptr;
}

const char* quilloxWebDepthWarningText(int colorBits) {
    const quillox::BoxText* warning = quillox::depthWarning(colorBits);
    return warning != nullptr ? warning->text : nullptr;
}

void quilloxWebSetGentle(int on) { quillox::gentleShow = on != 0; }

} // extern "C"
