// web_stage.h - what the browser build's show needs of the page beyond platform.h: a drawing
// buffer that follows the canvas, a context rebuilt after the browser lost it, keys that come
// from touch and from the page's own controls, and a sound output that gives up on a browser
// that never lets the audio run.
//
// app/web/web_show.cpp calls these on the page's behalf (web/page/stage.js decides when).
// Main thread only, with the show's window open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quillox {

// Gives the canvas a drawing buffer of width x height and draws into all of it from the next
// frame on. False when the page has no canvas for the show.
bool resizeWebCanvas(int width, int height);

// After the browser restored a lost WebGL context: the subset's program and buffers made anew
// and the viewport set again, with the subset's start state. The show then makes its textures
// again. False with the reason when the context cannot be used.
bool rebuildWebGraphics(std::string* error);

// While the page loads, before any show: gives the canvas a drawing buffer of width x height (the
// size the first show is expected to ask; none when either is 0), makes its WebGL context and the
// subset's program once and lets them go, so that the browser has them ready for the shows. True
// when a show is already open (nothing to do); false with the reason when the context cannot be
// made.
bool prepareWebGraphics(int width, int height, std::string* error);

// A key that did not come from the keyboard (a tap, the close control, the back gesture), queued
// as the keyboard's would be.
void postWebKey(Message key);

// ---- pictures: made while the page loads, uploaded a few at a time by a live show ----------------

// While the page loads: makes, once for every show to come, the mipmap levels of a picture the show
// will hand to gluBuild2DMipmaps as blue-green-red rows, bottom row first, `rowBytes` apart (what
// GL_UNPACK_ALIGNMENT gives them there). The show's start then finds them made, as long as it asks
// for the same bytes at the same address. False when no levels can be made of such a picture.
bool keepPictureLevels(const std::uint8_t* bgrRows, int width, int height, std::size_t rowBytes);

// For a live show, on: a picture whose levels were kept is not uploaded when the show asks, but by
// uploadSomePictures(), or at the latest before the first draw that samples it. Off (for runs
// whose frames are timed or compared with the desktop's): uploaded at once.
void spreadPictureUploads(bool spread);

// Uploads waiting pictures in the order the show asked for them, while their levels fit in
// `byteBudget` bytes (always at least one).
void uploadSomePictures(std::size_t byteBudget);

// ---- pictures still on their way -----------------------------------------------------------------
// The page starts the show once the first scene's pictures are there and fetches the rest while it
// plays. For each of those it makes the picture's place at once (the bitmap file with its header
// and room for its pixels, registered under its id) and says it is coming; a show may then make its
// texture, which is uploaded only once the pixels have arrived. The show must draw no frame that
// samples a picture still coming (app/web/web_show.cpp holds it, as a video player buffers).

// The rows at their final address (as keepPictureLevels() takes them), not filled yet. False when
// no levels can be made of such a picture.
bool awaitPictureLevels(const std::uint8_t* bgrRows, int width, int height, std::size_t rowBytes);
// The rows will never be filled: a texture made from them stays without an image (drawn
// untextured, as for a picture the program lacks).
void giveUpPictureLevels(const std::uint8_t* bgrRows, int width, int height, std::size_t rowBytes);
// Whether the picture with this id is still coming (registered, its pixels not there yet).
void notePictureComing(unsigned id, bool coming);
bool pictureStillComing(unsigned id);
// Whether any picture is still coming: once none is, a show need not look for them.
bool anyPictureComing();
// Draws so far that sampled a picture still coming: 0 unless the hold is wrong.
std::size_t picturelessDrawCount();

// Stops the music clock where it is (the sound pauses with it) until released; the show's clock
// then goes on from there, as if the wait had not been.
void holdMusicClock(bool hold);
// True when a music the page is still rendering has less than `aheadSeconds` made beyond what the
// listener has heard (a render fallen behind the clock); false once it is whole.
bool musicRunsShort(double aheadSeconds);

// Stops handing sound to Web Audio and runs the music clock on the page's clock from where it
// stands, silently: for a browser that keeps the audio suspended. False when there is no music.
bool playSilently();

} // namespace quillox
