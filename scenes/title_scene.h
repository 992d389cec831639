// title_scene.h - what tests may read of the opening title scene's state.
#pragma once

namespace quillox {

float titleCameraTargetX();
float titleCardOffset();

} // namespace quillox
