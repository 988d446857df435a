# Puts the page together (cmake -P, from Web.cmake): each file the page downloads is copied into
# OUT under a name with its content's hash, index.html names them, and every file gets its gzip
# and brotli forms beside it for the server to send as they are. What an earlier build left in
# OUT goes first, so OUT holds exactly one page.

file(GLOB old "${OUT}/*")
if(old)
  file(REMOVE ${old})
endif()
file(MAKE_DIRECTORY ${OUT})

# name -> name.HASH.ext, copied into OUT; the new name goes into the variable `var`.
function(zev_hashed source stem ext var)
  file(SHA256 ${source} hash)
  string(SUBSTRING "${hash}" 0 16 hash)
  set(name "${stem}.${hash}.${ext}")
  file(COPY_FILE ${source} ${OUT}/${name})
  set(${var} ${name} PARENT_SCOPE)
endfunction()

zev_hashed(${PROGRAM_DIR}/zev.wasm zev wasm WASM)
zev_hashed(${PROGRAM_DIR}/zev.js zev js GLUE_JS)
# The data files as the game reads them, but the song with its samples delta coded for the way.
zev_hashed(${DATA_DIR}/zev.dat zev dat ARCHIVE)
zev_hashed(${DATA_DIR}/zev.map zev map MAP)
execute_process(COMMAND ${NODE} ${PAGE_DIR}/../pack_data.js ${DATA_DIR}/zev.ixm ${OUT}/song.packed RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the song could not be packed for the page")
endif()
zev_hashed(${OUT}/song.packed zev ixm SONG)
file(REMOVE ${OUT}/song.packed)
zev_hashed(${PAGE_DIR}/song_delta.js song js SONG_JS)
zev_hashed(${PAGE_DIR}/page.js page js PAGE_JS)
zev_hashed(${PAGE_DIR}/page.css page css PAGE_CSS)
zev_hashed(${WORKLET} audio js WORKLET_JS)
configure_file(${PAGE_DIR}/index.html ${OUT}/index.html @ONLY)

file(GLOB files "${OUT}/*")
set(total 0)
foreach(f IN LISTS files)
  execute_process(COMMAND ${GZIP} -9 -n -c ${f} OUTPUT_FILE ${f}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${f}")
  endif()
  execute_process(COMMAND ${BROTLI} -q 11 -f -o ${f}.br ${f} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "brotli failed on ${f}")
  endif()
  file(SIZE ${f}.br size)
  math(EXPR total "${total} + ${size}")
endforeach()
message(STATUS "The page downloads ${total} bytes as brotli")
