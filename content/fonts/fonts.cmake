# Glyph sheets (8-bit PNGs, values 0 or 255) become image files for the data archive. A sheet that
# has not been drawn yet is skipped, so the build works before the art arrives; adding one makes
# CMake look again, because this folder is watched.

set(ZEV_FONT_ENTRIES chartable 10pt 12pt 14pt 18pt 24pt 32pt chartablev)
set(zev_fonts_out ${PROJECT_BINARY_DIR}/content/fonts)
file(MAKE_DIRECTORY ${zev_fonts_out})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR})

foreach(entry IN LISTS ZEV_FONT_ENTRIES)
  set(zev_sheet ${CMAKE_CURRENT_LIST_DIR}/${entry}.png)
  if(NOT EXISTS ${zev_sheet})
    message(STATUS "zev.dat: no glyph sheet ${entry}.png yet, ${entry}.pxl left out")
    continue()
  endif()
  add_custom_command(OUTPUT ${zev_fonts_out}/${entry}.pxl
    COMMAND zevdata image encode ${zev_sheet} ${zev_fonts_out}/${entry}.pxl --coding auto --margins auto
    DEPENDS zevdata ${zev_sheet}
    COMMENT "Encoding glyph sheet ${entry}"
    VERBATIM)
  list(APPEND ZEV_ARCHIVE_FILES ${zev_fonts_out}/${entry}.pxl)
endforeach()
