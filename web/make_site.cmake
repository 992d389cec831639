# Fills site/ with the page, the pictures and the run-time files, and writes manifest.json: every
# file page.js fetches, with its size (one progress bar covers them all) and its SHA-256 digest (a
# truncated or altered download is refused by name, never handed to the show).
# Runs after the link, since quillox.js and quillox.wasm are listed too.
# cmake -DSITE_DIR=... -DNATIVE_BUILD=... -DPAGE_DIR=web/page -P make_site.cmake
file(MAKE_DIRECTORY ${SITE_DIR}/pictures ${SITE_DIR}/datas)
file(GLOB page_files ${PAGE_DIR}/*.html ${PAGE_DIR}/*.js ${PAGE_DIR}/*.css)
foreach(page_file ${page_files})
  file(COPY ${page_file} DESTINATION ${SITE_DIR})
endforeach()

set(entries "")
# One manifest line: kind, the names the page needs, the bytes' size and digest.
function(add_entry file fields)
  file(SIZE ${file} size)
  file(SHA256 ${file} digest)
  list(APPEND entries "    {${fields}, \"size\": ${size}, \"sha256\": \"${digest}\"}")
  set(entries "${entries}" PARENT_SCOPE)
endfunction()

# The show's program first: the page starts it as soon as it has arrived.
foreach(name quillox.js quillox.wasm)
  if(NOT EXISTS ${SITE_DIR}/${name})
    message(FATAL_ERROR "make_site.cmake: ${SITE_DIR}/${name} is missing; link quillox_web first")
  endif()
  add_entry(${SITE_DIR}/${name} "\"kind\": \"module\", \"url\": \"${name}\"")
endforeach()

file(GLOB bitmaps ${NATIVE_BUILD}/resources/*.bmp)
list(SORT bitmaps)
foreach(bitmap ${bitmaps})
  get_filename_component(id ${bitmap} NAME_WE)
  file(COPY ${bitmap} DESTINATION ${SITE_DIR}/pictures)
  add_entry(${bitmap} "\"kind\": \"bitmap\", \"id\": ${id}, \"url\": \"pictures/${id}.bmp\"")
endforeach()
# The show reads these by their relative names; a missing one is the show's business (the music
# ends it, the sample silences Space), exactly as on the desktop.
foreach(name vm2005-4.ogg s.pak duck.3ds)
  set(data ${NATIVE_BUILD}/datas/${name})
  file(COPY ${data} DESTINATION ${SITE_DIR}/datas)
  if(name MATCHES "\\.3ds$")
    set(kind "file")
  else()
    set(kind "sound")
  endif()
  add_entry(${data} "\"kind\": \"${kind}\", \"path\": \"datas/${name}\", \"url\": \"datas/${name}\"")
endforeach()
list(JOIN entries ",\n" body)
file(WRITE ${SITE_DIR}/manifest.json "{\n  \"files\": [\n${body}\n  ]\n}\n")
