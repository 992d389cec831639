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

bool keepPictureLevels(const std::uint8_t* bgrRows, int width, int height, std::size_t rowBytes) {
    static webgl::MipmapScratch scratch;
    webgl::MipmapSource source;
    source.bytes = bgrRows;
    source.width = width;
    source.height = height;
    source.components = 3;
    source.rowBytes = rowBytes;
    return webgl::keepMipmapChain(source, &scratch);
}

void spreadPictureUploads(bool spread) { deferKeptPictureUploads(spread); }

void uploadSomePictures(std::size_t byteBudget) { uploadDeferredTextures(byteBudget); }

} // namespace quillox
