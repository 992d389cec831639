/*
 * Looks up the two multitexture functions at run time into pointers that are null until then, and
 * separately matches whole names in extension lists.
 */
#include "platform/gl_extensions.h"

#include <cstring>

#include "platform/platform.h"

namespace quillox {

PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;

void loadMultitextureEntryPoints() {
    glActiveTextureARB = reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(findGlProc("glActiveTextureARB"));
    glMultiTexCoord2fARB = reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(findGlProc("glMultiTexCoord2fARB"));
    // The entry points themselves are the test; the extension string is not consulted.
    if (glActiveTextureARB == nullptr || glMultiTexCoord2fARB == nullptr) {
        showMessageBox("Error", "no multitexturing support", BoxIcon::None, BoxButtons::Ok);
        postQuitRequest();
    }
}

bool extensionListed(const char* extensions, const char* name) {
    if (extensions == nullptr) return false;
    const std::size_t length = std::strlen(name);
    // A hit inside a longer name is skipped and the search resumes just past it: for GL_ARB_foo in
    // "GL_ARB_foo_bar GL_ARB_foo", the first hit fails on '_', the second ends at the terminator.
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + length, name)) {
        // The pointer comparison comes first so that at[-1] is never read before the list's start.
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

} // namespace quillox
