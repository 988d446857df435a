# The browser build, configured with emcmake (make web): the game over the web platform backend
# as a page, and the headless runner for node. It builds only what those two need: no PNG
# library, no zlib, no SDL, no Qt, no web ranking, no tests. The data files and the archive's
# generated constants come from the native Release build (ZEV_NATIVE_BUILD), whose zevdata made
# them; this toolchain cannot run zevdata.

set(ZEV_GAME OFF)
set(ZEV_QT_TOOLS OFF)
set(ZEV_NATIVE_BUILD "${PROJECT_SOURCE_DIR}/build/release" CACHE PATH
    "The native build whose zev.dat, zev.ixm, zev.map and archive constants the page takes")

set(zev_web_data_files "")
foreach(name zev.dat zev.ixm zev.map)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/data/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZEV_NATIVE_BUILD}/${name} ${PROJECT_BINARY_DIR}/data/${name}
    DEPENDS ${ZEV_NATIVE_BUILD}/${name}
    COMMENT "Taking ${name} from the native build" VERBATIM)
  list(APPEND zev_web_data_files ${PROJECT_BINARY_DIR}/data/${name})
endforeach()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/generated/archive_constants.h
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZEV_NATIVE_BUILD}/generated/archive_constants.h
          ${PROJECT_BINARY_DIR}/generated/archive_constants.h
  DEPENDS ${ZEV_NATIVE_BUILD}/generated/archive_constants.h
  COMMENT "Taking the archive constants from the native build" VERBATIM)
add_custom_target(zev_web_data DEPENDS ${zev_web_data_files} ${PROJECT_BINARY_DIR}/generated/archive_constants.h)

# The demo recording is the game's only program resource here; the page has its own icon.
zev_embed_resources(zev_game_resources ENTRIES DEMO_DATA ${PROJECT_SOURCE_DIR}/content/demo/demo.rec)

add_subdirectory(src)
add_dependencies(zev_core zev_web_data)

# The runner: zevheadless under node, on the real file system (NODERAWFS), so that it reads the
# data files, scripts and replays where they lie, as the native one does.
target_link_options(zevheadless PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
                    --pre-js ${PROJECT_SOURCE_DIR}/src/tools/headless/node_environment.js)
set_property(TARGET zevheadless APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/tools/headless/node_environment.js)
set_target_properties(zevheadless PROPERTIES SUFFIX ".js")

# The page's program: zev.js (createZev, the toolchain's glue) and zev.wasm. The page fetches the
# data files itself and puts them into the program's file system at / before it starts.
set(zev_web_js ${PROJECT_SOURCE_DIR}/src/platform/web/web_platform.js)
add_executable(zevweb ${PROJECT_SOURCE_DIR}/src/tools/web/main.cpp ${PROJECT_SOURCE_DIR}/src/tools/headless/trace.cpp)
zev_export_headers(zevweb PRIVATE FILES tools/headless/trace.h)
target_link_libraries(zevweb PRIVATE zev_app zev_platform_web zev_game_resources zev_warnings)
add_dependencies(zevweb zev_web_data)
set_target_properties(zevweb PROPERTIES OUTPUT_NAME zev SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/page
                      LINK_DEPENDS "${zev_web_js}")
target_link_options(zevweb PRIVATE
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createZev
  "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']"
  -sALLOW_MEMORY_GROWTH=1
  # Every wait of the game (the frame, a busy wait's pause, a message box) gives the browser its
  # turn: the program is suspended there and resumed by the browser.
  -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['zev_web_wait','zev_web_sleep','zev_web_message_box']" -sASYNCIFY_STACK_SIZE=65536
  -lidbfs.js --js-library ${zev_web_js})

# build/web: the files the page downloads under content-hashed names (served immutable), the
# page itself (index.html, never cached), each beside its gzip and brotli forms.
find_program(ZEV_BROTLI brotli REQUIRED)
find_program(ZEV_GZIP gzip REQUIRED)
find_program(ZEV_NODE NAMES node nodejs REQUIRED)
set(zev_page_sources
  ${PROJECT_SOURCE_DIR}/src/tools/web/page/index.html
  ${PROJECT_SOURCE_DIR}/src/tools/web/page/page.js
  ${PROJECT_SOURCE_DIR}/src/tools/web/page/page.css
  ${PROJECT_SOURCE_DIR}/src/tools/web/page/song_delta.js
  ${PROJECT_SOURCE_DIR}/src/tools/web/pack_data.js
  ${PROJECT_SOURCE_DIR}/src/platform/web/web_audio_worklet.js)
add_custom_command(OUTPUT ${ZEV_WEB_PAGE}/index.html
  COMMAND ${CMAKE_COMMAND} -DPROGRAM_DIR=${PROJECT_BINARY_DIR}/page -DDATA_DIR=${PROJECT_BINARY_DIR}/data
          -DPAGE_DIR=${PROJECT_SOURCE_DIR}/src/tools/web/page -DNODE=${ZEV_NODE}
          -DWORKLET=${PROJECT_SOURCE_DIR}/src/platform/web/web_audio_worklet.js -DOUT=${ZEV_WEB_PAGE}
          -DBROTLI=${ZEV_BROTLI} -DGZIP=${ZEV_GZIP} -P ${PROJECT_SOURCE_DIR}/cmake/WebPage.cmake
  DEPENDS zevweb ${zev_page_sources} ${zev_web_data_files} ${PROJECT_SOURCE_DIR}/cmake/WebPage.cmake
  COMMENT "Putting the page together in ${ZEV_WEB_PAGE}" VERBATIM)
add_custom_target(zev_web_page ALL DEPENDS ${ZEV_WEB_PAGE}/index.html)
