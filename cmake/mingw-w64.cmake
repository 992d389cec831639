# Cross-compiling the show for Windows with Debian's MinGW-w64, posix thread flavour (the win32
# flavour of GCC 12 has no std::thread or std::mutex, which the sound's decoder thread needs).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The two small files name the target; this one does the rest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)
set(QUILLOX_MINGW_TRIPLET ${QUILLOX_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${QUILLOX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLOX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLOX_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only: never the build machine's glibc ones.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLOX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
