# The Windows show for x86_64, with Debian's MinGW-w64 (see mingw-w64.cmake): Windows XP x64
# Edition and Server 2003 (5.2) on, the first 64-bit Windows for x86_64.
set(QUILLOX_MINGW_ARCH x86_64)
set(QUILLOX_WINDOWS_MINIMUM 5.2)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
