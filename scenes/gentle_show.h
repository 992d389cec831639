// gentle_show.h - the show with its flashing held under the photosensitivity limits.
//
// Off by default, and then every frame is the show's own, byte for byte. On, the same scenes play
// at the same times to the same music; only the two passages that flash more often than three
// times a second (WCAG 2.3.1, ITU-R BT.1702; measured with tools/flashcheck) change, each where
// it flashes:
//   - the cube lattice: the warp that throws the cubes off the light ground on every kick (the
//     whole picture lightening and darkening again in 33-40 ms) becomes a small jolt of the
//     lattice's turn on the same frames, so the kick still shows, in time, without emptying the
//     screen;
//   - the fog tunnel: its walls are drawn at half brightness, so the streaks that sweep every
//     field seven to nine times a second swing it by less than a tenth of full luminance. The
//     shape, the motion and the closing card over it are the show's own.
// Dimming was chosen over slowing the tunnel down, and the jolt over leaving the kick out, by
// measuring (bench/README.md#flashing): they keep the most of the picture.
//
// Set before loading and left alone while the show runs; main thread only.
#pragma once

namespace quillox {

extern bool gentleShow;

// The tunnel walls' colour (of 255) in the gentle show: half of the show's white.
constexpr unsigned char gentleTunnelWallLevel = 128;
// The gentle lattice's jolt on a kick, in degrees, about gentleJoltAxis.
constexpr float gentleKickJoltDegrees = 5.0f;
constexpr float gentleJoltAxis[3] = {0.3f, 0.5f, 1.0f};

} // namespace quillox
