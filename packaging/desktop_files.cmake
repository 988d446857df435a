# What a desktop shows of the game besides its menu entries: the icon in the sizes of the hicolor
# theme, made from the program icon by zevdata, and the AppStream metainfo of software centres.
if(NOT zev_game_programs)
  return()
endif()

set(zev_icon_sizes 16 32 48 64 128 256)
set(zev_icons)
foreach(size ${zev_icon_sizes})
  set(icon ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/zev.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}
    COMMAND zevdata icon ${PROJECT_SOURCE_DIR}/content/images/icon.png ${size} ${icon}
    DEPENDS zevdata ${PROJECT_SOURCE_DIR}/content/images/icon.png
    COMMENT "Icon at ${size} x ${size}" VERBATIM)
  list(APPEND zev_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(zev_icons ALL DEPENDS ${zev_icons})

# Screenshots by file under docs/ and caption, the first one there the default. A picture not
# drawn yet is left out, and comes in once it is (the folders are watched).
set(zev_screenshots
  screens/title.png "The title"
  screens/stage.png "A stage in play"
  screens/boss.png "A boss and its escorts"
  screens/select.png "The character select"
  screens/notice-card.png "The notice card shown after the boot"
  screens/service-menu.png "The arcade board's service menu"
  screenshots/zevsetup.png "The settings dialog")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/docs/screens ${PROJECT_SOURCE_DIR}/docs/screenshots)
# The addresses are build settings; in XML an ampersand must be written out.
string(REPLACE "&" "&amp;" ZEV_METAINFO_HOME_PAGE "${ZEV_HOME_PAGE}")
string(REPLACE "&" "&amp;" screenshots_url "${zev_docs_url}")
set(ZEV_METAINFO_SCREENSHOTS "")
set(type " type=\"default\"")
list(LENGTH zev_screenshots n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET zev_screenshots ${i} file)
  list(GET zev_screenshots ${j} caption)
  if(EXISTS ${PROJECT_SOURCE_DIR}/docs/${file})
    string(APPEND ZEV_METAINFO_SCREENSHOTS
      "    <screenshot${type}>\n      <caption>${caption}</caption>\n"
      "      <image>${screenshots_url}${file}</image>\n    </screenshot>\n")
    set(type "")
  endif()
endforeach()

set(ZEV_METAINFO_PROGRAMS "")
foreach(program ${zev_game_programs})
  string(APPEND ZEV_METAINFO_PROGRAMS "    <binary>${program}</binary>\n")
endforeach()
set(ZEV_METAINFO_FILE ${PROJECT_BINARY_DIR}/packaging/${ZEV_APPSTREAM_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/zev.metainfo.xml.in ${ZEV_METAINFO_FILE} @ONLY)
install(FILES ${ZEV_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
