#include "assets/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace quillox {

Texture::~Texture() = default;

void Texture::createSolid(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint8_t image[2 * 2 * 3];
    for (int texel = 0; texel < 4; ++texel) {
        image[3 * texel] = red;
        image[3 * texel + 1] = green;
        image[3 * texel + 2] = blue;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    name_ = name;
    glBindTexture(GL_TEXTURE_2D, name_);
    // Rows of this image are 6 bytes long; left at 1 for whoever uploads next, as callers expect.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, image);
}

void Texture::bind() {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name_);
}

} // namespace quillox
