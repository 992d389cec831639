// textures.cpp - texture names, bindings and parameters, and pictures uploaded with the levels
// the desktop's GLU makes (mipmap_chain.h): at once, or for a live show in a page a few at a time
// after the frames (the deferred uploads).
#include <cstdint>
#include <vector>

#include "platform/webgl/gl_subset.h"
#include "platform/webgl/gl_subset_calls.h"
#include "platform/webgl/mipmap_chain.h"
#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

namespace {

// The level-0 size of each texture name's picture; zero for a name without one. A unit whose
// texture has none is skipped, as OpenGL 1.1 skips a unit with an incomplete texture.
struct TextureSize {
    int width = 0;
    int height = 0;
};
std::vector<TextureSize> textureSizes;

std::vector<std::uint8_t> uploadScratch;
MipmapScratch mipmapScratch;

// NOTE: the show never deletes a texture (on the desktop they go with the process); a page lives
// on after the show, so every name made here is kept and stopGlSubset() deletes them all.
std::vector<GLuint> showTextures;

// ---- level uploads ---------------------------------------------------------------------------

struct UploadTarget {
    int sourceComponents;
    bool swapRedBlue;
    bool keepAlpha;
};

void uploadLevel(void* context, int level, int width, int height, const std::uint8_t* pixels) {
    const UploadTarget& target = *static_cast<const UploadTarget*>(context);
    const int outComponents = target.keepAlpha ? 4 : 3;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    uploadScratch.resize(count * static_cast<std::size_t>(outComponents));
    std::uint8_t* out = uploadScratch.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* in = pixels + i * static_cast<std::size_t>(target.sourceComponents);
        out[0] = target.swapRedBlue ? in[2] : in[0];
        out[1] = in[1];
        out[2] = target.swapRedBlue ? in[0] : in[2];
        if (target.keepAlpha) out[3] = in[3];
        out += outComponents;
    }
    setUnpackAlignment(1);
    glTexImage2D(GL_TEXTURE_2D, level, target.keepAlpha ? GL_RGBA8 : GL_RGB8, width, height, 0,
                 target.keepAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, uploadScratch.data());
}

bool internalFormatHasAlpha(int internalFormat) {
    return internalFormat == 4 || internalFormat == GL_RGBA || internalFormat == GL_RGBA8;
}

// ---- deferred uploads --------------------------------------------------------------------------
// A live show in a page asks for all its pictures at the start, and uploading every level of all of
// them there would hold the page up after NINJA!. A picture whose levels were kept while the page
// loaded is only noted then, and uploaded by uploadDeferredTextures() a few at a time after the
// frames, or at the latest just before a draw samples it. Sampling happens only in a draw, so
// what is drawn is the same. The kept levels are the chain's own copy: the caller's pixels may go.

struct DeferredUpload {
    GLuint texture;
    const KeptMipmapChain* chain;
    UploadTarget target;
};

bool deferringUploads = false;
std::vector<DeferredUpload> deferredUploads;   // in the order the show asked for them

// Draws that sampled a picture still on its way (and so drew without it); the page holds the
// show before any frame could, so this stays 0 unless that hold is wrong.
std::size_t picturelessDraws = 0;

// primed: between frames, the texture is also made ready for its first draw (primeTexture).
void uploadDeferred(std::size_t index, bool primed) {
    DeferredUpload upload = deferredUploads[index];
    deferredUploads.erase(deferredUploads.begin() + static_cast<std::ptrdiff_t>(index));
    // A picture that never came leaves its texture without an image: drawn untextured, as the name
    // 0 the scenes get for a picture the program lacks.
    if (!keptMipmapChainHasLevels(*upload.chain)) {
        textureSizes[upload.texture] = {};
        return;
    }
    bindTextureForEdit(upload.texture);
    sendKeptMipmapChain(*upload.chain, uploadLevel, &upload.target);
    if (primed) primeTexture(upload.texture);
}

// Where the texture's pending upload stands, or deferredUploads.size() when none waits.
std::size_t deferredIndex(GLuint texture) {
    std::size_t i = 0;
    while (i < deferredUploads.size() && deferredUploads[i].texture != texture) ++i;
    return i;
}

// A later upload to the same name replaces the pending one, as it would replace the image.
void forgetDeferred(GLuint texture) {
    const std::size_t i = deferredIndex(texture);
    if (i < deferredUploads.size()) deferredUploads.erase(deferredUploads.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace

bool hasImage(GLuint texture) { return texture < textureSizes.size() && textureSizes[texture].width > 0; }

void textureSize(GLuint texture, float size[2]) {
    size[0] = static_cast<float>(textureSizes[texture].width);
    size[1] = static_cast<float>(textureSizes[texture].height);
}

void uploadIfDeferred(GLuint texture) {
    const std::size_t i = deferredIndex(texture);
    if (i == deferredUploads.size()) return;
    if (keptMipmapChainAwaited(*deferredUploads[i].chain)) ++picturelessDraws;
    else uploadDeferred(i, false);
}

void stopTextures() {
    textureSizes.clear();
    // NOTE: also after a lost context, where WebGL ignores the deletes: they drop the stale
    // JavaScript objects that stand for the names. Names are never handed out twice (Emscripten's
    // GL.getNewId counts up), so none of these can be a live texture of a later start.
    if (!showTextures.empty()) glDeleteTextures(static_cast<GLsizei>(showTextures.size()), showTextures.data());
    showTextures.clear();
    deferredUploads.clear();
}

void genTextures(int count, unsigned int* names) {
    glGenTextures(count, names);
    for (int i = 0; i < count; ++i)
        if (names[i] != 0) showTextures.push_back(names[i]);
}

void bindTexture(unsigned int target, unsigned int name) {
    if (target != glTexture2D) {
        complainOnce("texture target", target);
        return;
    }
    if (flushIfChanging(activeUnit().texture, static_cast<GLuint>(name))) activeUnit().texture = name;
}

void texParameteri(unsigned int target, unsigned int name, int value) {
    if (target != glTexture2D) {
        complainOnce("texture target", target);
        return;
    }
    flushQuads();
    bindActiveUnitTextureForEdit();
    switch (name) {
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER: glTexParameteri(GL_TEXTURE_2D, name, value); break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
        if (static_cast<GLenum>(value) == glClampToBorderless) value = GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, name, value);
        break;
    default: complainOnce("texture parameter", name);
    }
}

int build2DMipmaps(unsigned int target, int internalFormat, int width, int height, unsigned int format,
                   unsigned int type, const void* pixels) {
    if (target != glTexture2D || type != GL_UNSIGNED_BYTE) {
        complainOnce("mipmap target or type", target != glTexture2D ? target : type);
        return static_cast<int>(GL_INVALID_ENUM);
    }
    flushQuads();
    UploadTarget upload{};
    switch (format) {
    case GL_RGB: upload = {3, false, false}; break;
    case glBgr: upload = {3, true, false}; break;
    case GL_RGBA: upload = {4, false, internalFormatHasAlpha(internalFormat)}; break;
    case glBgra: upload = {4, true, internalFormatHasAlpha(internalFormat)}; break;
    default: complainOnce("mipmap pixel format", format); return static_cast<int>(GL_INVALID_ENUM);
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(upload.sourceComponents) +
                                  static_cast<std::size_t>(unpackAlignment - 1)) /
                                 static_cast<std::size_t>(unpackAlignment) * static_cast<std::size_t>(unpackAlignment);
    const MipmapSource source{static_cast<const std::uint8_t*>(pixels), width, height, upload.sourceComponents,
                              rowBytes};
    const GLuint texture = activeUnit().texture;
    forgetDeferred(texture);
    const KeptMipmapChain* kept = texture != 0 ? findKeptMipmapChain(source) : nullptr;
    // A picture still on its way is uploaded when it arrives, in every run.
    if (kept != nullptr && (deferringUploads || keptMipmapChainAwaited(*kept))) {
        deferredUploads.push_back({texture, kept, upload});
    } else {
        bindActiveUnitTextureForEdit();
        // The show's pictures were made into levels once, while the page loaded (mipmap_chain.h).
        if (!buildKeptMipmapChain(source, &mipmapScratch, uploadLevel, &upload))
            return static_cast<int>(GL_INVALID_VALUE);
    }
    if (texture >= textureSizes.size()) textureSizes.resize(texture + 1);
    textureSizes[texture] = {mipmapBaseSide(width), mipmapBaseSide(height)};
    return 0;
}

} // namespace quillox::webgl

namespace quillox {

void deferKeptPictureUploads(bool defer) { webgl::deferringUploads = defer; }

std::size_t uploadDeferredTextures(std::size_t byteBudget) {
    std::size_t sent = 0;
    std::size_t i = 0;
    while (i < webgl::deferredUploads.size()) {
        const webgl::KeptMipmapChain& chain = *webgl::deferredUploads[i].chain;
        if (webgl::keptMipmapChainAwaited(chain)) {
            ++i;
            continue;
        }
        const std::size_t bytes = webgl::keptMipmapChainBytes(chain);
        if (sent > 0 && sent + bytes > byteBudget) break;
        sent += bytes;
        webgl::uploadDeferred(i, true);
    }
    return webgl::deferredUploads.size();
}

std::size_t drawsWithoutTheirPicture() { return webgl::picturelessDraws; }

} // namespace quillox
