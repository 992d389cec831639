// tunnel_scene.h - what tests reach inside the fog tunnel (scenes/tunnel_scene.cpp).
//
// Main thread only, with the rendering context current.
#pragma once

namespace quillox {

constexpr int tunnelColumns = 16;   // around; 30 degrees apart, the last three overlap the first
constexpr int tunnelRows = 32;      // along; 2 units apart, row 0 is the mouth

// Rebuilds the grid for `time` seconds and draws it (31 strips of 15 quads) in the current
// matrix; the caller sets up texture, fog and culling.
void drawTunnel(float time);

// The grid point (x, y, z) of the last drawTunnel() call.
const float* tunnelGridPoint(int column, int row);

} // namespace quillox
