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

# The synthesizer the page renders the music with (synth_worker.js runs it), and the songs.
add_entry(${SITE_DIR}/synth.wasm "\"kind\": \"synth\", \"url\": \"synth.wasm\"")
file(MAKE_DIRECTORY ${SITE_DIR}/songs)
foreach(song vm2005-4:vm2005-4.ogg quack:s.pak)
  string(REPLACE ":" ";" song ${song})
  list(GET song 0 name)
  list(GET song 1 sound)
  file(COPY ${SONG_DIR}/${name}.song DESTINATION ${SITE_DIR}/songs)
  add_entry(${SONG_DIR}/${name}.song
    "\"kind\": \"song\", \"sound\": \"datas/${sound}\", \"url\": \"songs/${name}.song\"")
endforeach()

# The pictures in the order the show first draws them, each with the music time from which it is
# drawn ("from"): the page fetches those of the first scene before NINJA! and the rest while the
# show plays. Pictures no scene draws (the dialog's banner) come last, without a time.
execute_process(COMMAND ${NATIVE_BUILD}/quillox-picture-order OUTPUT_VARIABLE picture_order COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[0-9]+ [0-9.]+" picture_order "${picture_order}")
file(GLOB bitmaps ${NATIVE_BUILD}/resources/*.bmp)
list(SORT bitmaps)
set(ordered_bitmaps "")
foreach(line ${picture_order})
  string(REPLACE " " ";" line ${line})
  list(GET line 0 id)
  list(GET line 1 from)
  set(from_${id} ${from})
  list(APPEND ordered_bitmaps ${NATIVE_BUILD}/resources/${id}.bmp)
endforeach()
list(REMOVE_ITEM bitmaps ${ordered_bitmaps})
list(APPEND ordered_bitmaps ${bitmaps})

# A 24-bit picture goes out as lossless WebP; the page rebuilds the BMP from the decoded pixels
# and the BMP's own header and checks it against the BMP's size and digest, so what the show gets
# is the BMP, byte for byte, or the BMP itself is fetched.
foreach(bitmap ${ordered_bitmaps})
  get_filename_component(id ${bitmap} NAME_WE)
  if(NOT EXISTS ${bitmap})
    message(FATAL_ERROR "make_site.cmake: the show draws picture ${id}, but ${bitmap} is missing")
  endif()
  set(fields "\"kind\": \"bitmap\", \"id\": ${id}")
  if(DEFINED from_${id})
    string(APPEND fields ", \"from\": ${from_${id}}")
  endif()
  file(COPY ${bitmap} DESTINATION ${SITE_DIR}/pictures)
  file(READ ${bitmap} header LIMIT 54 HEX)
  string(SUBSTRING "${header}" 56 4 bits)
  if(bits STREQUAL "1800")
    execute_process(COMMAND ${NODE} ${BMP_TO_PPM} ${bitmap} ${SITE_DIR}/pictures/${id}.ppm COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CWEBP} -quiet -lossless -z 6 -metadata none ${SITE_DIR}/pictures/${id}.ppm
      -o ${SITE_DIR}/pictures/${id}.webp COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${SITE_DIR}/pictures/${id}.ppm)
    file(SIZE ${bitmap} bmp_size)
    file(SHA256 ${bitmap} bmp_digest)
    add_entry(${SITE_DIR}/pictures/${id}.webp "${fields}, \"url\": \"pictures/${id}.webp\", \"bmp\": {\"url\": \"pictures/${id}.bmp\", \"header\": \"${header}\", \"size\": ${bmp_size}, \"sha256\": \"${bmp_digest}\"}")
  else()
    add_entry(${bitmap} "${fields}, \"url\": \"pictures/${id}.bmp\"")
  endif()
endforeach()
# The show reads these by their relative names; a missing one is the show's business (the music
# ends it, the sample silences Space), exactly as on the desktop. The sounds the page renders
# itself are fetched only when it cannot (onDemand).
foreach(name vm2005-4.ogg s.pak duck.3ds)
  set(data ${NATIVE_BUILD}/datas/${name})
  file(COPY ${data} DESTINATION ${SITE_DIR}/datas)
  if(name MATCHES "\\.3ds$")
    set(fields "\"kind\": \"file\"")
  else()
    set(fields "\"kind\": \"sound\", \"onDemand\": true")
  endif()
  add_entry(${data} "${fields}, \"path\": \"datas/${name}\", \"url\": \"datas/${name}\"")
endforeach()
list(JOIN entries ",\n" body)
file(WRITE ${SITE_DIR}/manifest.json "{\n  \"files\": [\n${body}\n  ]\n}\n")
