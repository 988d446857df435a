# The song file: every source listed in song.list is compiled together into zev.ixm next to the
# programs. Nothing is built while the list is empty.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/song.list)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/song.list zev_song_lines)
set(zev_song_sources "")
foreach(line IN LISTS zev_song_lines)
  string(STRIP "${line}" line)
  if(line AND NOT line MATCHES "^#")
    list(APPEND zev_song_sources ${CMAKE_CURRENT_LIST_DIR}/${line})
  endif()
endforeach()
if(zev_song_sources)
  add_custom_command(OUTPUT ${ZEV_CONTENT_OUT}/zev.ixm
    COMMAND zevdata song compile ${zev_song_sources} ${ZEV_CONTENT_OUT}/zev.ixm
    DEPENDS zevdata ${zev_song_sources} ${CMAKE_CURRENT_LIST_DIR}/song.list
    COMMENT "Compiling the song file zev.ixm" VERBATIM)
  add_custom_target(zev_song ALL DEPENDS ${ZEV_CONTENT_OUT}/zev.ixm)
endif()
