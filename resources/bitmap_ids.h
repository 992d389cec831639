// bitmap_ids.h - the id of every picture built into the program.
//
// The picture tool draws each under its id, resources/CMakeLists.txt embeds the files in this
// order (it reads the list from this header, so a picture cannot be added on one side only), and
// the scenes, the setup dialog, the benchmark and the icon ask for them by these names.
#pragma once

namespace quillox {

constexpr unsigned greyPixelBitmap = 101;           // one grey pixel: the title's first pass
constexpr unsigned musiciansPhotoBitmap = 106;      // slide 6
constexpr unsigned titleWordBitmap = 121;
constexpr unsigned tintPixelBitmap = 122;           // one near-white pixel: the cubes' second unit
constexpr unsigned cloudPatternBitmap = 131;        // the tunnel's walls
constexpr unsigned portraitFrameBitmap = 138;       // over the box arc
constexpr unsigned dialogBannerBitmap = 169;        // 16 bits per pixel: the setup dialog's banner
constexpr unsigned beerLabelPhotoBitmap = 180;      // the cubes' faces
constexpr unsigned competitionsCardBitmap = 182;
constexpr unsigned eventCardBitmap = 183;
constexpr unsigned closingCardBitmap = 197;
constexpr unsigned earlierEventsSlideBitmap = 201;
constexpr unsigned longTablePhotoBitmap = 203;      // slide 1
constexpr unsigned snackTablePhotoBitmap = 206;     // slide 2
constexpr unsigned bigScreenPhotoBitmap = 209;      // slide 3, and the benchmark's floor
constexpr unsigned standingHallPhotoBitmap = 210;   // slide 4
constexpr unsigned monitorThrowPhotoBitmap = 211;   // slide 5
constexpr unsigned stagePhotoBitmap = 212;          // slide 7
constexpr unsigned balconyPhotoBitmap = 213;        // slide 8
constexpr unsigned smileyBitmap = 214;              // the arc's boxes and the desktop icon

} // namespace quillox
