// scene_pictures.h - the pictures each scene draws, for a show whose pictures may still be on
// their way when it starts (the web page fetches them while the show plays, in the order the show
// needs them, and holds the show at a scene whose pictures have not all arrived).
//
// Each list is what the scene's init loads (tests/show checks the two agree). Any thread:
// constants only.
#pragma once

#include <cstddef>

#include "scenes/scene_windows.h"

namespace quillox {

constexpr std::size_t scenePictureLimit = 8;

struct ScenePictures {
    Scene scene;
    std::size_t count;
    unsigned ids[scenePictureLimit];   // in the order the scene first shows them
};

// Every scene, in the order the show begins them.
extern const ScenePictures scenePictures[sceneCount];

} // namespace quillox
