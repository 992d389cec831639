# The Windows program's own resources, beside the pictures it embeds: its icon (made natively by
# tools/windows_icon), an application manifest and version information (quillox.rc.in).
#   include(platform/win32/resources.cmake) then quillox_windows_resources(<target>)
enable_language(RC)

function(quillox_windows_resources target)
  set(QUILLOX_ICON_FILE ${QUILLOX_NATIVE_BUILD}/quillox.ico)
  if(NOT EXISTS ${QUILLOX_ICON_FILE})
    message(FATAL_ERROR "no ${QUILLOX_ICON_FILE}: build the native tree's quillox_windows_icon first (scripts/windows.sh does)")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QUILLOX_MANIFEST_ARCH x86)
  else()
    set(QUILLOX_MANIFEST_ARCH amd64)
  endif()
  set(QUILLOX_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(QUILLOX_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/quillox.exe.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/platform/win32/quillox.exe.manifest.in ${QUILLOX_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/platform/win32/quillox.rc.in ${CMAKE_CURRENT_BINARY_DIR}/quillox.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/quillox.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/quillox.rc PROPERTIES
    OBJECT_DEPENDS "${QUILLOX_ICON_FILE};${QUILLOX_MANIFEST_FILE}")
endfunction()
