# quillox_module(<name> [LIBS ...])
# Makes the static library quillox_<name> from every .cpp directly in the calling directory.
# Globbing keeps the module list out of shared files, so people working on different files of
# one module never edit the same CMakeLists.txt.
function(quillox_module name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A module with no code yet still links, so the tree builds at every step of its growth.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/empty_module.cpp "// no sources yet\n")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty_module.cpp)
  endif()
  add_library(quillox_${name} STATIC ${sources})
  target_include_directories(quillox_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quillox_${name} PUBLIC ${ARG_LIBS} PRIVATE quillox_warnings)
endfunction()

# quillox_test(<name> SOURCES ... LIBS ... [LABEL label])
# One GoogleTest executable registered with CTest. Tests run from the build directory so that
# datas/ is found exactly as the program finds it.
function(quillox_test name)
  # One label: a list among gtest_discover_tests' PROPERTIES would be read as more property names.
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main quillox_warnings)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABEL}"
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    DISCOVERY_TIMEOUT 60)
endfunction()
