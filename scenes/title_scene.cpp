// Stand-in until this scene is written: draws nothing.
#include "scenes/scenes.h"

namespace quillox {

void titleSceneInit() {}
void titleSceneDraw() {}
void titleSceneRelease() {}

} // namespace quillox
