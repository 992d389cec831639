# The Windows show for i686, with Debian's MinGW-w64 (see mingw-w64.cmake): Windows XP (5.1) on.
set(QUILLOX_MINGW_ARCH i686)
set(QUILLOX_WINDOWS_MINIMUM 5.1)
# NOTE: -ffloat-store, not SSE. The code runs on the x87, as every i686 processor has it (SSE2
# would shut out the Athlon XP and the Pentium III, both common on XP); the flag rounds every
# float and double variable to its type whenever it is stored, as the x86_64 build's SSE does,
# instead of keeping the x87's longer values in registers. With it the program hands OpenGL the
# x86_64 build's very vertices and matrices: its GL calls, traced under Wine and drawn again by
# the 64-bit Mesa, give the Linux program's bytes at every frame of the show at 2 frames a second
# (319 frames). Without it they were 54, 5751 and 7923 bytes a step off at 5, 125 and 130 s (the
# camera and the tunnel). Code whose float results must match to the bit keeps one operation a
# statement (platform/win32/glu_view_matrices.cpp): the flag rounds variables, not the steps
# inside one expression.
set(QUILLOX_MINGW_FLAGS "-ffloat-store")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
