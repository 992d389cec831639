// scene_pictures.cpp - the pictures each scene's init loads, scene by scene (see scene_pictures.h).
#include "scenes/scene_pictures.h"

#include "resources/bitmap_ids.h"

namespace quillox {

// The slides in the order they are shown, the sixth (the musicians) among them.
const ScenePictures scenePictures[sceneCount] = {
    {Scene::Title, 4, {greyPixelBitmap, titleWordBitmap, eventCardBitmap, earlierEventsSlideBitmap}},
    {Scene::Cube, 3, {beerLabelPhotoBitmap, tintPixelBitmap, competitionsCardBitmap}},
    {Scene::BoxArc, 2, {smileyBitmap, portraitFrameBitmap}},
    {Scene::Slide, 8,
     {longTablePhotoBitmap, snackTablePhotoBitmap, bigScreenPhotoBitmap, standingHallPhotoBitmap,
      monitorThrowPhotoBitmap, musiciansPhotoBitmap, stagePhotoBitmap, balconyPhotoBitmap}},
    {Scene::Tunnel, 2, {cloudPatternBitmap, closingCardBitmap}},
};

} // namespace quillox
