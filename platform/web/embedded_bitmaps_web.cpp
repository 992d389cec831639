// embedded_bitmaps_web.cpp - the pictures in the browser build: the same bitmap files the desktop
// program carries in its executable, fetched by the page before the show and handed over here.
//
// The page (web/page/page.js) fetches each picture, copies the bitmap file's bytes into memory it
// allocates and never frees, and registers them with quilloxWebAddBitmap; from then on the lookup
// is exactly the desktop's. A picture the page is still fetching is registered too, with its
// header in place and its pixels to come (web_stage.h: pictures still on their way). Main thread
// only.
#include "platform/embedded_bitmaps.h"
#include "platform/web/web_stage.h"

#include <emscripten/emscripten.h>

namespace quillox {

namespace {

struct RegisteredBitmap {
    unsigned id;
    const std::uint8_t* bytes;
    std::size_t size;
    bool coming;   // the pixels are not there yet
};

// The production has twenty pictures; a fixed table keeps the lookup free of allocation.
constexpr std::size_t bitmapCapacity = 64;
RegisteredBitmap bitmaps[bitmapCapacity];
std::size_t bitmapCount = 0;

} // namespace

bool findEmbeddedBitmap(unsigned id, const std::uint8_t** bytes, std::size_t* size) {
    for (std::size_t i = 0; i < bitmapCount; ++i) {
        if (bitmaps[i].id != id) continue;
        *bytes = bitmaps[i].bytes;
        *size = bitmaps[i].size;
        return true;
    }
    return false;
}

void notePictureComing(unsigned id, bool coming) {
    for (std::size_t i = 0; i < bitmapCount; ++i)
        if (bitmaps[i].id == id) bitmaps[i].coming = coming;
}

bool pictureStillComing(unsigned id) {
    for (std::size_t i = 0; i < bitmapCount; ++i)
        if (bitmaps[i].id == id) return bitmaps[i].coming;
    return false;
}

bool anyPictureComing() {
    for (std::size_t i = 0; i < bitmapCount; ++i)
        if (bitmaps[i].coming) return true;
    return false;
}

// The page fetches and decodes the pictures itself (web/page/page.js): nothing to unpack here.
void startUnpackingEmbeddedBitmaps() {}

} // namespace quillox

// The page's entry point. The bytes must stay valid for the rest of the page's life. Returns 0
// when the table is full; a second registration of an id replaces the first.
extern "C" EMSCRIPTEN_KEEPALIVE int quilloxWebAddBitmap(unsigned id, const std::uint8_t* bytes, std::size_t size) {
    using namespace quillox;
    for (std::size_t i = 0; i < bitmapCount; ++i) {
        if (bitmaps[i].id != id) continue;
        bitmaps[i] = {id, bytes, size, false};
        return 1;
    }
    if (bitmapCount == bitmapCapacity) return 0;
    bitmaps[bitmapCount++] = {id, bytes, size, false};
    return 1;
}
