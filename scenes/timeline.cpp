// Stand-in until the show lands: reads the clock and draws nothing.
#include "scenes/scenes.h"
#include "audio/music.h"

namespace quillox {

void initScenes() {}
void drawTimeline() { readMusicClock(); }
void releaseScenes() {}

} // namespace quillox
