// Stand-in until this scene is written: draws nothing.
#include "scenes/scenes.h"

namespace quillox {

void boxArcSceneInit() {}
void boxArcSceneDraw() {}
void boxArcSceneRelease() {}

} // namespace quillox
