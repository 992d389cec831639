// title_scene.h - what tests may read of the opening title scene's state, and its restart.
#pragma once

namespace quillox {

float titleCameraTargetX();
float titleCardOffset();

// The camera target, the card and the decays back at their start values.
void restartTitleScene();

} // namespace quillox
