// quillox-picture-order: the pictures the show draws, in the order it first needs them, one line
// each: the picture's id and the music time (seconds) of the first scene that draws it. The web
// build lists the pictures in its manifest in this order, so the page fetches them as the show
// needs them.
#include <cstdio>

#include "scenes/scene_pictures.h"

int main() {
    using namespace quillox;
    for (const ScenePictures& scene : scenePictures) {
        for (std::size_t i = 0; i < scene.count; ++i)
            std::printf("%u %.2f\n", scene.ids[i], static_cast<double>(sceneStartSeconds(scene.scene)));
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
