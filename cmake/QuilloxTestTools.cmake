# The programs and libraries the tests need beyond what building the show needs.
#
# Building and playing must work on a machine that has only the `play` install group, so no test
# tool is ever REQUIRED: a test whose tool is missing is left out, and configuring says so in one
# status line that names the Debian package. scripts/test.sh installs every tool first and then
# configures with QUILLOX_ALL_TESTS=ON: there a missing tool stops the configuration instead, since
# a suite that quietly left tests out would pass for nothing.

option(QUILLOX_ALL_TESTS "Stop configuring when a test tool is missing, instead of leaving its tests out" OFF)

# quillox_test_tools_missing(<the tests> <what is missing> <packages>)
# Says once that those tests are left out, or stops under QUILLOX_ALL_TESTS.
function(quillox_test_tools_missing tests missing packages)
  if(QUILLOX_ALL_TESTS)
    message(FATAL_ERROR "Tests: no ${missing} here, which ${tests} need (Debian: ${packages}); "
      "./scripts/install-deps.sh test installs it")
  endif()
  message(STATUS "Tests: ${tests} left out: no ${missing} here (Debian: ${packages})")
endfunction()

# quillox_test_tools(<found-var> FOR "<the tests>" TOOLS <VAR> <program> <package> [...])
# Looks up each program (find_program into <VAR>, cached, so a later configure finds what was
# installed meanwhile) and sets <found-var> in the caller to TRUE when all are there. Otherwise
# <found-var> is FALSE and one line names what is missing and which tests are left out.
function(quillox_test_tools found)
  cmake_parse_arguments(ARG "" "FOR" "TOOLS" ${ARGN})
  list(LENGTH ARG_TOOLS count)
  math(EXPR rest "${count} % 3")
  if(count EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "quillox_test_tools: TOOLS takes triples <VAR> <program> <package>")
  endif()
  set(missing "")
  set(packages "")
  math(EXPR last "${count} - 1")
  foreach(at RANGE 0 ${last} 3)
    math(EXPR program_at "${at} + 1")
    math(EXPR package_at "${at} + 2")
    list(GET ARG_TOOLS ${at} var)
    list(GET ARG_TOOLS ${program_at} program)
    list(GET ARG_TOOLS ${package_at} package)
    find_program(${var} NAMES ${program})
    if(NOT ${var})
      list(APPEND missing ${program})
      list(APPEND packages ${package})
    endif()
  endforeach()
  if(missing)
    list(REMOVE_DUPLICATES packages)
    list(JOIN missing ", " missing_text)
    list(JOIN packages " " package_text)
    quillox_test_tools_missing("${ARG_FOR}" "${missing_text}" "${package_text}")
    set(${found} FALSE PARENT_SCOPE)
  else()
    set(${found} TRUE PARENT_SCOPE)
  endif()
endfunction()
