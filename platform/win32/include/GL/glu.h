// GL/glu.h for the Windows build - the system's glu32, but for the two view matrices the show
// asks of it, which our own code makes (platform/win32/glu_view_matrices.h).
//
// NOTE: Microsoft's glu32 and Wine's make these matrices their own way. Wine's i686 glu32, built
// for the x87, rounded gluLookAt's axes otherwise than Linux's GLU: the camera moved by a float's
// last bit (under wine32, 54 bytes of the frame at 5 s were a step off, on the 64-bit Mesa too).
// gluBuild2DMipmaps stays the system's: its levels are the Linux program's very texels.
#pragma once

#include_next <GL/glu.h>

#include "platform/win32/glu_view_matrices.h"

#define gluPerspective ::quillox::gluView::perspective
#define gluLookAt ::quillox::gluView::lookAt
