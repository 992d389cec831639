// gentle_show.h - the show with its flashing held under the photosensitivity limits.
//
// Off by default, and then every frame is the show's own. On, the same scenes play at the same
// times to the same music, with the two passages that flash too often softened where they flash
// (see scenes/gentle_show.cpp). Set before loading and left alone while the show runs; main
// thread only.
#pragma once

namespace quillox {

extern bool gentleShow;

} // namespace quillox
