// warm_up_web.cpp - the page's stand-in for warm_up.cpp, which draws with desktop OpenGL state
// (attribute stacks, 1D textures, lighting) that the page's GL subset does not have. The page warms
// its scenes up its own way: a silent run of the show at a few times of every scene while the
// dialog waits (quilloxWebStartWarmUp in app/web/web_show.cpp), so the live show never asks here.
#include "scenes/scenes.h"

namespace quillox {

void warmUpFirstScene() {}
bool laterScenesToWarmUp() { return false; }
void warmUpLaterScene() {}
void warmUpScenes() {}

} // namespace quillox
