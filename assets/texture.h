// texture.h - one OpenGL texture: a solid colour made once, bound when drawing.
//
// How to use: Texture red; red.createSolid(255, 0, 0); red.bind();
// A Texture that has made nothing binds name 0, the default texture with no image, so what is
// drawn comes out untextured, in the current colour.
//
// Threads: main thread, with the rendering context current. The destructor makes no OpenGL
// call: global instances die after the context, and their textures go with it.
#pragma once

#include <cstdint>

namespace quillox {

class Texture {
public:
    Texture() = default;
    virtual ~Texture();

    // A new 2 x 2 texture of one colour with a 1 x 1 mipmap, left bound to GL_TEXTURE_2D.
    // Leaves GL_UNPACK_ALIGNMENT at 1. Does not enable texturing.
    void createSolid(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // Enables 2D texturing and binds this texture (name 0 when none was made).
    void bind();

    unsigned name() const { return name_; }

private:
    unsigned name_ = 0;
};

} // namespace quillox
