// web_pictures.cpp - the pictures of web_stage.h over the GL subset: levels kept while the page
// loads (mipmap_chain.h), uploads spread over a live show's frames (gl_subset.h).
//
// Main thread only.
#include <cstddef>
#include <cstdint>

#include "platform/web/web_stage.h"
#include "platform/webgl/gl_subset.h"
#include "platform/webgl/mipmap_chain.h"

namespace quillox {

namespace {

webgl::MipmapSource pictureSource(const std::uint8_t* bgrRows, int width, int height, std::size_t rowBytes) {
    webgl::MipmapSource source;
    source.bytes = bgrRows;
    source.width = width;
    source.height = height;
    source.components = 3;
    source.rowBytes = rowBytes;
    return source;
}

} // namespace

bool keepPictureLevels(const std::uint8_t* bgrRows, int width, int height, std::size_t rowBytes) {
    static webgl::MipmapScratch scratch;
    return webgl::keepMipmapChain(pictureSource(bgrRows, width, height, rowBytes), &scratch);
}

bool awaitPictureLevels(const std::uint8_t* bgrRows, int width, int height, std::size_t rowBytes) {
    return webgl::awaitMipmapChain(pictureSource(bgrRows, width, height, rowBytes));
}

void giveUpPictureLevels(const std::uint8_t* bgrRows, int width, int height, std::size_t rowBytes) {
    webgl::giveUpMipmapChain(pictureSource(bgrRows, width, height, rowBytes));
}

std::size_t picturelessDrawCount() { return drawsWithoutTheirPicture(); }

void spreadPictureUploads(bool spread) { deferKeptPictureUploads(spread); }

void uploadSomePictures(std::size_t byteBudget) { uploadDeferredTextures(byteBudget); }

} // namespace quillox
