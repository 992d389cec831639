// glu_view_matrices.h - gluPerspective and gluLookAt made by our own code, in the arithmetic of
// Mesa's GLU: the Windows build's GL/glu.h (platform/win32/include) puts these in GLU's place,
// so the show's camera does not depend on whose glu32 a Windows has. Built on Linux only for the
// test that holds them to the real GLU. Any thread with a current context, like GLU.
#pragma once

namespace quillox::gluView {

void perspective(double fieldOfViewY, double aspect, double zNear, double zFar);
void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
            double upY, double upZ);

} // namespace quillox::gluView
