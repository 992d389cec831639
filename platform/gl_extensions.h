// gl_extensions.h - the multitexture entry points beyond OpenGL 1.1.
//
// loadMultitextureEntryPoints() runs once during loading, from the title scene's initialiser,
// with the context current. Without them the viewer is told and the show quits before its
// first frame. The scenes call through the pointers without testing them.
//
// NOTE: the pointers live in namespace quillox because Mesa's gl.h declares functions with the
// same names at global scope; code inside the namespace finds these first.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace quillox {

extern PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
extern PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;

void loadMultitextureEntryPoints();

// Whether `name` is a whole word of a space-separated extension list (glGetString(GL_EXTENSIONS),
// wglGetExtensionsStringARB): a plain substring search would take GL_ARB_foo for GL_ARB_foo_bar.
// A null list lists nothing.
bool extensionListed(const char* extensions, const char* name);

} // namespace quillox
