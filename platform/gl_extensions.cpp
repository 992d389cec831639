#include "platform/gl_extensions.h"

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

} // namespace quillox
