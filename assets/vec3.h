// vec3.h - three floats, the model's positions, normals and placement.
//
// Tightly packed (12 bytes), so an array of them is what OpenGL's vertex and normal arrays expect.
#pragma once

namespace quillox {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 arrays go straight to OpenGL");

} // namespace quillox
