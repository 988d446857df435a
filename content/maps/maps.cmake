# The stage map, zev.map, compiled from the section sources and the sequence. It is a plain file
# beside the game, not part of the data archive. The first source's first section is the one the
# game falls back on, so open_country.txt comes first.
set(ZEV_MAP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/open_country.txt
  ${CMAKE_CURRENT_LIST_DIR}/villages.txt
  ${CMAKE_CURRENT_LIST_DIR}/woods_and_water.txt
  ${CMAKE_CURRENT_LIST_DIR}/hideouts.txt
  ${CMAKE_CURRENT_LIST_DIR}/fortifications.txt
  ${CMAKE_CURRENT_LIST_DIR}/sequence.txt)
add_custom_command(OUTPUT ${ZEV_CONTENT_OUT}/zev.map
  COMMAND zevdata map compile ${ZEV_MAP_SOURCES} ${ZEV_CONTENT_OUT}/zev.map
  DEPENDS zevdata ${ZEV_MAP_SOURCES}
  COMMENT "Compiling the stage map"
  VERBATIM)
add_custom_target(zev_map ALL DEPENDS ${ZEV_CONTENT_OUT}/zev.map)
