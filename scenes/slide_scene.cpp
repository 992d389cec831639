// Stand-in until this scene is written: draws nothing.
#include "scenes/scenes.h"

namespace quillox {

void slideSceneInit() {}
void slideSceneDraw() {}
void slideSceneRelease() {}

} // namespace quillox
