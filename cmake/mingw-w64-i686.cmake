# The Windows show for i686, with Debian's MinGW-w64 (see mingw-w64.cmake): Windows XP (5.1) on.
set(QUILLOX_MINGW_ARCH i686)
set(QUILLOX_WINDOWS_MINIMUM 5.1)
# NOTE: the x87's arithmetic, as every i686 processor has it; SSE2 (-mfpmath=sse) brought the
# frames no nearer the Linux program's under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
