// The pictures each scene is listed with are the ones its init loads: a page that holds the show
// until a scene's pictures have arrived would otherwise draw a picture it never waited for, or
// wait for one the scene never draws. The program's lookup is replaced here by one that notes the
// ids asked for and finds none, so the inits make no textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/embedded_bitmaps.h"
#include "scenes/scene_pictures.h"
#include "scenes/scenes.h"
#include "tests/support/headless_gl.h"

namespace quillox {

namespace {
std::vector<unsigned> asked;
} // namespace

bool findEmbeddedBitmap(unsigned id, const std::uint8_t**, std::size_t*) {
    asked.push_back(id);
    return false;
}

// The window system's start asks for the unpacking: there is nothing to unpack here.
void startUnpackingEmbeddedBitmaps() {}

namespace {

std::vector<unsigned> sorted(std::vector<unsigned> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(ScenePictures, AreWhatEachSceneLoads) {
    ASSERT_TRUE(test::ensureHeadlessGl());
    struct Init {
        Scene scene;
        void (*init)();
        void (*release)();
    };
    // The title first: the others draw with the multitexture entry points it fetches.
    const Init inits[] = {
        {Scene::Title, titleSceneInit, titleSceneRelease},   {Scene::Cube, cubeSceneInit, cubeSceneRelease},
        {Scene::BoxArc, boxArcSceneInit, boxArcSceneRelease}, {Scene::Slide, slideSceneInit, slideSceneRelease},
        {Scene::Tunnel, tunnelSceneInit, tunnelSceneRelease},
    };
    for (const Init& scene : inits) {
        asked.clear();
        scene.init();
        const ScenePictures& listed = scenePictures[static_cast<int>(scene.scene)];
        ASSERT_EQ(listed.scene, scene.scene) << "the list is in the order the show begins the scenes";
        EXPECT_EQ(sorted(std::vector<unsigned>(listed.ids, listed.ids + listed.count)), sorted(asked))
            << "scene " << static_cast<int>(scene.scene);
    }
    for (const Init& scene : inits) scene.release();
}

TEST(ScenePictures, ScenesBeginInTheListedOrder) {
    for (int i = 1; i < sceneCount; ++i)
        EXPECT_LT(sceneStartSeconds(scenePictures[i - 1].scene), sceneStartSeconds(scenePictures[i].scene));
}

} // namespace
} // namespace quillox
