# The Windows show for i686, with Debian's MinGW-w64 (see mingw-w64.cmake): Windows XP (5.1) on.
set(QUILLOX_MINGW_ARCH i686)
set(QUILLOX_WINDOWS_MINIMUM 5.1)
# NOTE: the x87's arithmetic, as every i686 processor has it. Under Wine, SSE2 (-mfpmath=sse)
# brought one of the tests' frames nearer the Linux program's (130 s: 4437 bytes a step off
# instead of 9297), the others not at all: the 32-bit Mesa and Wine round the rest.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
