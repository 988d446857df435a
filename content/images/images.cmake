# Layer images (8-bit indexed PNGs whose values are palette indices) become image files for the
# data archive, stored complemented as the game expects (it inverts them after loading). A picture
# that has not been drawn yet is skipped; adding one makes CMake look again.

set(zev_images_out ${PROJECT_BINARY_DIR}/content/images)
file(MAKE_DIRECTORY ${zev_images_out})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR})

foreach(number RANGE 0 4)
  set(entry l0${number})
  set(zev_picture ${CMAKE_CURRENT_LIST_DIR}/${entry}.png)
  if(NOT EXISTS ${zev_picture})
    message(STATUS "zev.dat: no layer image ${entry}.png yet, ${entry}.pxl left out")
    continue()
  endif()
  add_custom_command(OUTPUT ${zev_images_out}/${entry}.pxl
    COMMAND zevdata image encode ${zev_picture} ${zev_images_out}/${entry}.pxl
            --coding auto --margins auto --invert
    DEPENDS zevdata ${zev_picture}
    COMMENT "Encoding layer image ${entry}"
    VERBATIM)
  list(APPEND ZEV_ARCHIVE_FILES ${zev_images_out}/${entry}.pxl)
endforeach()
