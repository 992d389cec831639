# Fills site/ with the page, the pictures and the run-time files, and writes manifest.json: what
# page.js fetches, with each file's size so one progress bar covers them all.
# cmake -DSITE_DIR=... -DNATIVE_BUILD=... -DPAGE_DIR=web/page -P make_site.cmake
file(MAKE_DIRECTORY ${SITE_DIR}/pictures ${SITE_DIR}/datas)
file(GLOB page_files ${PAGE_DIR}/*.html ${PAGE_DIR}/*.js ${PAGE_DIR}/*.css)
foreach(page_file ${page_files})
  file(COPY ${page_file} DESTINATION ${SITE_DIR})
endforeach()

set(entries "")
file(GLOB bitmaps ${NATIVE_BUILD}/resources/*.bmp)
list(SORT bitmaps)
foreach(bitmap ${bitmaps})
  get_filename_component(id ${bitmap} NAME_WE)
  file(COPY ${bitmap} DESTINATION ${SITE_DIR}/pictures)
  file(SIZE ${bitmap} size)
  list(APPEND entries "    {\"kind\": \"bitmap\", \"id\": ${id}, \"url\": \"pictures/${id}.bmp\", \"size\": ${size}}")
endforeach()
# The show reads these by their relative names; a missing one is the show's business (the music
# ends it, the sample silences Space), exactly as on the desktop.
foreach(name vm2005-4.ogg s.pak duck.3ds)
  set(data ${NATIVE_BUILD}/datas/${name})
  file(COPY ${data} DESTINATION ${SITE_DIR}/datas)
  file(SIZE ${data} size)
  if(name MATCHES "\\.3ds$")
    set(kind "file")
  else()
    set(kind "sound")
  endif()
  list(APPEND entries "    {\"kind\": \"${kind}\", \"path\": \"datas/${name}\", \"url\": \"datas/${name}\", \"size\": ${size}}")
endforeach()
list(JOIN entries ",\n" body)
file(WRITE ${SITE_DIR}/manifest.json "{\n  \"files\": [\n${body}\n  ]\n}\n")
