# One manual page per program, written in scdoc (packaging/man/NAME.SECTION.scd) and installed
# compressed as Debian wants them. Without scdoc the pages are left out, with a warning.
find_program(SCDOC scdoc)
if(NOT SCDOC)
  message(WARNING "scdoc not found: the manual pages are not built (scripts/setup-debian.sh installs it)")
  return()
endif()

set(zev_pages)
foreach(program ${zev_game_programs} ${zev_tool_programs})
  file(GLOB source ${PROJECT_SOURCE_DIR}/packaging/man/${program}.[1-8].scd)
  if(NOT source)
    continue()
  endif()
  get_filename_component(page ${source} NAME_WLE)  # zevgame.6
  string(REGEX MATCH "[1-8]$" section ${page})
  set(out ${PROJECT_BINARY_DIR}/packaging/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC} -DGZIP=${GZIP} -DIN=${source} -DOUT=${out}
            -DVERSION=${PROJECT_VERSION} -DEPOCH=${ZEV_RELEASE_EPOCH}
            -P ${PROJECT_SOURCE_DIR}/packaging/compress.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/packaging/compress.cmake
    COMMENT "Manual page ${page}" VERBATIM)
  list(APPEND zev_pages ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(zev_manual_pages ALL DEPENDS ${zev_pages})
