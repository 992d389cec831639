// duck.h - the show's model: a yellow duck of five objects (body with wings, head, beak and two
// eyes) in four materials, as a complete 3D Studio file with what real 3D Studio output carries
// besides the mesh (version chunks, master scale, a light, a camera, local axes, smoothing
// groups, keyframe data).
//
// Deterministic: the same bytes on every run on one machine. Sized for the slide show, where it
// is seen from 4000 units away through two perspectives: about a quarter of the screen's height.
#pragma once

#include <cstdint>
#include <vector>

namespace quillox {

// Height of the duck, bottom of the body to the top of the head, in file units.
constexpr float duckHeight = 2100.0f;

std::vector<std::uint8_t> buildDuckFile();

} // namespace quillox
