// mipmap_chain.h - the mipmap levels of a picture, made the way the desktop's GLU makes them.
//
// The desktop show hands its pictures to gluBuild2DMipmaps, which first rescales a picture whose
// sides are not powers of two (to the nearest power, rounding up only from three quarters of the
// way) with an area-weighted box filter summed in single precision, and then halves it level by
// level, averaging 2x2 blocks with rounding. A browser has no GLU, and WebGL's own mipmap maker
// filters differently, so the web build makes the same bytes here. The arithmetic, including the
// order of the float sums, follows the desktop result to the byte; a test compares every level
// with what the real GLU uploads.
//
// Plain memory in, plain memory out: no GL here, so the code also builds natively for that test.
// Any thread; the caller owns the scratch memory, which is reused across calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillox::webgl {

// The side GLU scales a picture's side to before making levels.
int mipmapBaseSide(int side);

// The source picture: `components` bytes per pixel, rows `rowBytes` apart, bottom row first as GL
// reads it. `bytes` must hold rowBytes * height bytes.
struct MipmapSource {
    const std::uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;
    int components = 0;
    std::size_t rowBytes = 0;
};

// Called once per level, level 0 first; the pixels are tightly packed in the source's
// component order, and stay valid only during the call.
using MipmapLevelSink = void (*)(void* context, int level, int width, int height, const std::uint8_t* pixels);

// Scratch memory for the levels; keep one and pass it to every call so memory is reused.
struct MipmapScratch {
    std::vector<std::uint8_t> current;
    std::vector<std::uint8_t> next;
};

// Makes every level down to 1x1 and hands each to `sink`. Returns false (and makes nothing) for a
// size or component count it cannot handle.
bool buildMipmapChain(const MipmapSource& source, MipmapScratch* scratch, MipmapLevelSink sink, void* context);

// ---- kept chains ---------------------------------------------------------------------------------
// A page plays the show again and again from pictures that stay in memory, and making the levels
// of all of them at every start holds the page up for a noticeable moment. keepMipmapChain() makes
// a picture's levels once (while the page loads) and keeps them; buildKeptMipmapChain() hands the
// kept levels to the sink when the same source comes again (same address, size, layout, and a
// 64-bit digest of its pixels: a source that changed in place is made anew, but for a change the
// digest misses, which no change of a single eight-byte step can be and others are as unlikely
// as a 64-bit collision), and otherwise works as buildMipmapChain() without keeping anything.
// One thread only (the web build's main thread).
bool keepMipmapChain(const MipmapSource& source, MipmapScratch* scratch);
bool buildKeptMipmapChain(const MipmapSource& source, MipmapScratch* scratch, MipmapLevelSink sink, void* context);
void forgetKeptMipmapChains();

// A kept chain found once and sent later, without the source (which its owner may free or change
// meanwhile: the chain holds its own copy). findKeptMipmapChain() gives null unless `source` is
// kept and unchanged, or awaited. A handle stays valid until forgetKeptMipmapChains(); keeping the
// same source again with other bytes replaces the levels the handle sends.
struct KeptMipmapChain;
const KeptMipmapChain* findKeptMipmapChain(const MipmapSource& source);
void sendKeptMipmapChain(const KeptMipmapChain& chain, MipmapLevelSink sink, void* context);
// The bytes sendKeptMipmapChain() hands over, every level together.
std::size_t keptMipmapChainBytes(const KeptMipmapChain& chain);

// ---- awaited chains ------------------------------------------------------------------------------
// A page may start the show before every picture has arrived: the picture's place (its header,
// hence its size) is known, its pixels are not. awaitMipmapChain() makes a handle for that source
// with no levels yet; keepMipmapChain() on the same source, once the pixels are there, gives it
// its levels. giveUpMipmapChain() says they will never come: the handle then stays without levels
// and is no longer awaited.
bool awaitMipmapChain(const MipmapSource& source);
void giveUpMipmapChain(const MipmapSource& source);
bool keptMipmapChainAwaited(const KeptMipmapChain& chain);
bool keptMipmapChainHasLevels(const KeptMipmapChain& chain);

} // namespace quillox::webgl
