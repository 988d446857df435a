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
