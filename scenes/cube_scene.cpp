// Stand-in until this scene is written: draws nothing.
#include "scenes/scenes.h"

namespace quillox {

void cubeSceneInit() {}
void cubeSceneDraw() {}
void cubeSceneRelease() {}

} // namespace quillox
