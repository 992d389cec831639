# The project's build helpers: modules, subfolders, GoogleTest executables and script tests.

# quillox_module_sources(<out-var> [EXCLUDE file ...] [DESKTOP_ONLY file ...] [LINUX_ONLY file ...])
# The calling folder's sources for this build. Every build compiles the .cpp files directly in the
# folder but the EXCLUDE ones (a program's own: main()), and each kind of build adds the folders
# that stand in for what only it has:
#   Linux desktop   linux/, desktop/, posix/
#   Windows (WIN32) win32/, desktop/
#   browser (EMSCRIPTEN) web/, posix/
# desktop/ is what both desktop programs share above their backends, posix/ what Linux and the
# page share (Emscripten is POSIX). A module whose files are not split into folders instead names
# its DESKTOP_ONLY files (left out of the browser build: SDL, GTK, libvorbis, processes, ffmpeg)
# and LINUX_ONLY ones (left out of the Windows build). All builds take their lists from here, so a
# module is the same module, with the same dependencies below it, in each.
function(quillox_module_sources out)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DESKTOP_ONLY;LINUX_ONLY" ${ARGN})
  if(EMSCRIPTEN)
    set(folders web posix)
  elseif(WIN32)
    set(folders win32 desktop)
  else()
    set(folders linux desktop posix)
  endif()
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder ${folders})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  set(left_out ${ARG_EXCLUDE})
  if(EMSCRIPTEN)
    list(APPEND left_out ${ARG_DESKTOP_ONLY})
  elseif(WIN32)
    list(APPEND left_out ${ARG_LINUX_ONLY})
  endif()
  # NOTE: a name that is not there stops the configuration: a renamed file must not slip into a
  # build that cannot compile it.
  foreach(file ${ARG_EXCLUDE} ${ARG_DESKTOP_ONLY} ${ARG_LINUX_ONLY})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: ${file} is named in the module's lists but is not there")
    endif()
  endforeach()
  foreach(file ${left_out})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The layers from the bottom up. A module's sources and headers (its web/ folder's too) include
# headers of its own layer and of those below it only; quillox_module checks it when CMake
# configures, on the desktop and in the browser build alike.
set(QUILLOX_LAYERS resources file_writers platform timing audio assets scenes app)

# quillox_check_layer(<layer>)
# Stops the configuration when a file of the calling folder includes a layer above <layer>, or,
# outside platform/, a header of platform/webgl/: the browser build's GL subset is platform/'s own
# business, reached from above only through platform/web/web_stage.h.
function(quillox_check_layer layer)
  list(FIND QUILLOX_LAYERS ${layer} own)
  if(own LESS 0)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: ${layer} is not among the layers (${QUILLOX_LAYERS})")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${includes})
      if(NOT layer STREQUAL "platform" AND line MATCHES "\"platform/webgl/")
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
        message(FATAL_ERROR "${name} includes a header of platform/webgl/, the browser build's GL subset: "
          "outside platform/, use what platform/web/web_stage.h offers")
      endif()
      string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*$" "\\1" included "${line}")
      list(FIND QUILLOX_LAYERS ${included} other)
      if(other GREATER own)
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
        list(JOIN QUILLOX_LAYERS " " order)
        message(FATAL_ERROR "${name} includes a header of ${included}/, a layer above ${layer}/: includes point "
          "only downward (from the bottom: ${order})")
      endif()
    endforeach()
  endforeach()
endfunction()

# quillox_module(<name> [LIBS ...] [DESKTOP_LIBS ...] [LINUX_LIBS ...] [WINDOWS_LIBS ...]
#                [WEB_LIBS ...] [EXCLUDE file ...] [DESKTOP_ONLY file ...] [LINUX_ONLY file ...])
# Makes the static library quillox_<name> from the calling directory's sources
# (quillox_module_sources), linked to LIBS in every build, DESKTOP_LIBS on Linux and Windows,
# LINUX_LIBS and WINDOWS_LIBS on one of them, and WEB_LIBS in the browser. Globbing keeps the
# module list out of shared files, so people working on different files of one module never edit
# the same CMakeLists.txt.
function(quillox_module name)
  cmake_parse_arguments(ARG "" "" "LIBS;DESKTOP_LIBS;LINUX_LIBS;WINDOWS_LIBS;WEB_LIBS;EXCLUDE;DESKTOP_ONLY;LINUX_ONLY" ${ARGN})
  quillox_module_sources(sources EXCLUDE ${ARG_EXCLUDE} DESKTOP_ONLY ${ARG_DESKTOP_ONLY} LINUX_ONLY ${ARG_LINUX_ONLY})
  if(NOT sources)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: module ${name} has no .cpp files")
  endif()
  if(EMSCRIPTEN)
    set(libs ${ARG_LIBS} ${ARG_WEB_LIBS})
  elseif(WIN32)
    set(libs ${ARG_LIBS} ${ARG_DESKTOP_LIBS} ${ARG_WINDOWS_LIBS})
  else()
    set(libs ${ARG_LIBS} ${ARG_DESKTOP_LIBS} ${ARG_LINUX_LIBS})
  endif()
  quillox_check_layer(${name})
  add_library(quillox_${name} STATIC ${sources})
  target_include_directories(quillox_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quillox_${name} PUBLIC ${libs} PRIVATE quillox_warnings)
endfunction()

# quillox_add_subfolders()
# Adds every folder directly below the calling one (tools/<name>, tests/<name>, bench/<name>).
# NOTE: a folder without a CMakeLists.txt stops the configuration instead of being passed over,
# so a renamed or half-moved folder fails the build rather than silently dropping out of it.
function(quillox_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      if(NOT EXISTS ${child}/CMakeLists.txt)
        message(FATAL_ERROR "${child}: a folder here needs a CMakeLists.txt")
      endif()
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Test executables are named <folder>_<subject>_tests, or <folder>_tests where a folder has one.

# quillox_test(<name> SOURCES ... LIBS ... [LABEL label])
# One GoogleTest executable registered with CTest. Tests run from the build directory so that
# datas/ is found exactly as the program finds it.
function(quillox_test name)
  # One label: a list among gtest_discover_tests' PROPERTIES would be read as more property names.
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  # NOTE: never an empty label: an empty value among the PROPERTIES shifts the pairs, and the
  # environment below would be taken for a label.
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main quillox_warnings)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABEL}"
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    DISCOVERY_TIMEOUT 60)
endfunction()

# quillox_script_test(<name> SCRIPT file [ARGS ...] [LABEL label] [TIMEOUT seconds]
#                     [WORKING_DIRECTORY dir])
# A shell script run by CTest, with the sanitizers' suppression files in its environment so the
# programs it starts report only leaks and races of ours in sanitizer builds.
function(quillox_script_test name)
  cmake_parse_arguments(ARG "" "SCRIPT;LABEL;TIMEOUT;WORKING_DIRECTORY" "ARGS" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND sh ${ARG_SCRIPT} ${ARG_ARGS} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
endfunction()

# quillox_bitmap_ids(<out-var>)
# The ids of the pictures built into the program, from resources/bitmap_ids.h, in its order.
function(quillox_bitmap_ids out)
  set(header ${PROJECT_SOURCE_DIR}/resources/bitmap_ids.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(STRINGS ${header} lines REGEX "^constexpr unsigned [A-Za-z]+Bitmap = [0-9]+;")
  set(ids "")
  foreach(line ${lines})
    string(REGEX REPLACE "^.* = ([0-9]+);.*$" "\\1" id "${line}")
    list(APPEND ids ${id})
  endforeach()
  set(${out} ${ids} PARENT_SCOPE)
endfunction()

# quillox_native_data(<build-script>)
# A cross build (the page, the Windows program) takes its data from a native build tree,
# QUILLOX_NATIVE_BUILD, where the tools drew the pictures and rendered the music: they cannot run
# here, and the bytes must be the Linux program's own. Stops when that tree has no data yet.
function(quillox_native_data script)
  set(QUILLOX_NATIVE_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH "Native build tree with resources/ and datas/")
  if(NOT EXISTS ${QUILLOX_NATIVE_BUILD}/datas/vm2005-4.ogg OR NOT EXISTS ${QUILLOX_NATIVE_BUILD}/resources/169.bmp)
    message(FATAL_ERROR "no generated data in ${QUILLOX_NATIVE_BUILD} (datas/, resources/*.bmp); "
      "build the native tree first (${script} does)")
  endif()
endfunction()

# quillox_picture_codec()
# The library that packs and unpacks the pictures (resources/picture_pack.cpp), made once for
# whichever comes first: the packing tool (tools/picture_pack) or the program's resources. With
# libwebp where Debian has it (Linux); zlib alone in the Windows build.
function(quillox_picture_codec)
  if(TARGET quillox_picture_codec)
    return()
  endif()
  add_library(quillox_picture_codec STATIC ${PROJECT_SOURCE_DIR}/resources/picture_pack.cpp)
  target_include_directories(quillox_picture_codec PUBLIC ${PROJECT_SOURCE_DIR})
  find_package(ZLIB REQUIRED)
  target_link_libraries(quillox_picture_codec PUBLIC ZLIB::ZLIB PRIVATE quillox_warnings)
  if(WIN32)
    target_compile_definitions(quillox_picture_codec PRIVATE QUILLOX_PICTURE_WEBP=0)
  else()
    pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
    target_link_libraries(quillox_picture_codec PRIVATE PkgConfig::WEBP)
    target_compile_definitions(quillox_picture_codec PRIVATE QUILLOX_PICTURE_WEBP=1)
  endif()
endfunction()
