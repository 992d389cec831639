// GL/glu.h for the Windows build - the system's glu32, but for the two view matrices the show
// asks of it: those are made by our own code (platform/win32/glu_view_matrices.cpp) in the very
// arithmetic Mesa's GLU does on Linux, so a frame does not depend on whose glu32 a Windows has.
//
// NOTE: Microsoft's glu32 and Wine's make these matrices their own way; Wine's i686 glu32, built
// for the x87, rounds gluLookAt's axes otherwise than Linux's GLU, and the show's camera moved
// by a float's last bit (56 bytes of the frame at 5 s were a step off). gluBuild2DMipmaps stays
// the system's: its pictures are the Linux program's very texels (integer arithmetic).
// Any thread with a current context, like GLU.
#pragma once

#include_next <GL/glu.h>

namespace quillox::gluView {

void perspective(double fieldOfViewY, double aspect, double zNear, double zFar);
void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
            double upY, double upZ);

} // namespace quillox::gluView

#define gluPerspective ::quillox::gluView::perspective
#define gluLookAt ::quillox::gluView::lookAt
