#include "app/offline_show.h"

#include "app/demo.h"
#include "app/render_window.h"
#include "audio/music.h"
#include "platform/embedded_bitmaps.h"
#include "timing/frame_timer.h"

namespace quillox {

bool startOfflineShow(int width, int height, FrameRate fps, std::string* error) {
    // Both before loading: the music clock is chosen when the audio starts, and the timer's
    // reference reading is taken when loading begins.
    selectOfflineMusicClock();
    useFixedStepCounter(fps.numerator, fps.denominator);
    if (!createRenderWindow(renderWindowTitle, width, height, 32, 0, /*syncToDisplay=*/false, /*offscreen=*/true)) {
        // createRenderWindow has told why; this says what it means for the run.
        *error = "no offscreen OpenGL context to draw the show in";
        return false;
    }
    startUnpackingEmbeddedBitmaps();
    loadDemo();
    if (loadingAskedToQuit()) {
        shutDownDemo();
        *error = "the show could not start";
        return false;
    }
    return true;
}

} // namespace quillox
