// Stand-in until this scene is written: draws nothing.
#include "scenes/scenes.h"

namespace quillox {

void tunnelSceneInit() {}
void tunnelSceneDraw() {}
void tunnelSceneRelease() {}

} // namespace quillox
