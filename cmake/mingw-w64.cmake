# Cross-compiling the show for Windows with Debian's MinGW-w64, win32 thread flavour.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The two small files name the target and the oldest Windows it runs on; this one does the rest.
# NOTE: the win32 flavour, not the posix one: the posix one's std::thread and std::mutex come
# from a static libwinpthread whose timed waits call GetTickCount64, which Windows has only from
# Vista on. The program's threads and locks are Win32's own instead (platform/threads.h).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION ${QUILLOX_WINDOWS_MINIMUM})
set(QUILLOX_MINGW_TRIPLET ${QUILLOX_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${QUILLOX_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${QUILLOX_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${QUILLOX_MINGW_TRIPLET}-windres)

# The headers declare nothing newer than that Windows, so a call to a later function does not
# compile; the PE header names it, so that Windows loads the program (and no older one is asked
# to). tests/windows/build_windows.sh checks the imports against the same minimum.
string(REPLACE "." ";" quillox_windows_version ${QUILLOX_WINDOWS_MINIMUM})
list(GET quillox_windows_version 0 quillox_windows_major)
list(GET quillox_windows_version 1 quillox_windows_minor)
math(EXPR quillox_winnt "${quillox_windows_major} * 256 + ${quillox_windows_minor}" OUTPUT_FORMAT HEXADECIMAL)
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=${quillox_winnt} -DWINVER=${quillox_winnt}")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=${quillox_winnt} -DWINVER=${quillox_winnt}")
# QUILLOX_MINGW_FLAGS, the target's own code generation (its toolchain file says why), is added by
# CMakeLists.txt as compile options: a flags' first value reaches only a build folder made afresh.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--major-subsystem-version,${quillox_windows_major},--minor-subsystem-version,${quillox_windows_minor},--major-os-version,${quillox_windows_major},--minor-os-version,${quillox_windows_minor}")

# Headers and libraries of the target only: never the build machine's glibc ones.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLOX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
