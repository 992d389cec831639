// scene_windows.h - when each scene draws: its window of music time.
//
// The timeline draws a scene in every frame whose music time its window holds; a page that fetches
// the pictures while the show plays asks the same windows which pictures a frame will draw. Any
// thread: constants only.
#pragma once

namespace quillox {

// In the order the show begins them.
enum class Scene { Title, Cube, BoxArc, Slide, Tunnel };
constexpr int sceneCount = 5;

// The windows, tested on the float music time. The title's upper bound is the one double: for
// every float t, t < 27.45 (double) and t < 27.45f agree, so the title ends where the cubes begin.
// NaN and non-positive times (no playback yet, an error) lie in no window.
constexpr float titleStart = 0.0f;
constexpr double titleEnd = 27.45;
constexpr float cubeStart = 27.45f, cubeEnd = 45.16f;
constexpr float boxArcStart = 41.16f, boxArcEnd = 65.02f;
constexpr float slideStart = 65.02f, slideEnd = 123.45f;
constexpr float tunnelStart = 123.45f;

constexpr bool sceneDrawnAt(Scene scene, float t) {
    switch (scene) {
    case Scene::Title: return t > titleStart && t < titleEnd;
    case Scene::Cube: return t >= cubeStart && t < cubeEnd;
    case Scene::BoxArc: return t >= boxArcStart && t < boxArcEnd;
    case Scene::Slide: return t >= slideStart && t < slideEnd;
    case Scene::Tunnel: return t >= tunnelStart;
    }
    return false;
}

// The music time of the scene's first frame (at the latest: the title's is the first frame after 0).
constexpr float sceneStartSeconds(Scene scene) {
    switch (scene) {
    case Scene::Title: return titleStart;
    case Scene::Cube: return cubeStart;
    case Scene::BoxArc: return boxArcStart;
    case Scene::Slide: return slideStart;
    case Scene::Tunnel: return tunnelStart;
    }
    return 0.0f;
}

} // namespace quillox
