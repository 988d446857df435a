# Install rules, run once every program target exists (deferred from BuildSettings.cmake).
# "cmake --install BUILD --prefix P" gives a tree that runs from anywhere: the programs in P/bin
# find their data in P/share/zev from their own folder. Beside them: the desktop entries, the
# icon theme's icons, the AppStream metainfo, the manual pages and the licences. The Debian
# package (packaging/deb.cmake) is the same tree with the player's programs in /usr/games.
include(GNUInstallDirs)

set(ZEV_APPSTREAM_ID "org.example.zev" CACHE STRING
    "AppStream component id of the game (a reverse domain name the maker holds)")
set(ZEV_SCREENSHOTS_URL "" CACHE STRING
    "Web address where this source tree's docs/ folder is published, for the metainfo's screenshots (empty: ZEV_HOME_PAGE/docs/)")
set(zev_docs_url "${ZEV_SCREENSHOTS_URL}")
if(NOT zev_docs_url)
  string(REGEX REPLACE "/+$" "" zev_docs_url "${ZEV_HOME_PAGE}")
  string(APPEND zev_docs_url "/docs/")
endif()

# The player's programs (manual section 6, /usr/games in the package) and the tools (section 1).
set(zev_game_programs)
set(zev_tool_programs)
foreach(program zevgame zevsetup zevrank)
  if(TARGET ${program})
    list(APPEND zev_game_programs ${program})
  endif()
endforeach()
foreach(program zevdata zevheadless zevrankd)
  if(TARGET ${program})
    list(APPEND zev_tool_programs ${program})
  endif()
endforeach()

# Everything but the player's programs and their desktop entries.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zev)
# Where the package puts the player's programs; the programs find the data from there as from bin.
set(ZEV_INSTALL_GAMESDIR games)
file(RELATIVE_PATH zev_data_from_games "${CMAKE_INSTALL_PREFIX}/${ZEV_INSTALL_GAMESDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/zev")
if(NOT IS_ABSOLUTE "${ZEV_DATA_FROM_PROGRAM}" AND NOT zev_data_from_games STREQUAL ZEV_DATA_FROM_PROGRAM)
  message(FATAL_ERROR "${ZEV_INSTALL_GAMESDIR} and ${CMAKE_INSTALL_BINDIR} must lie at the same depth of the prefix")
endif()

# An install folder as the install script names it: the prefix given to "cmake --install
# --prefix" is known only then.
function(zev_installed_folder dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# The desktop entries name the program by its full path, so they are made at install time: one
# set for each place of the programs.
function(zev_install_game_programs component dir)
  set(extra)
  if(NOT component STREQUAL "bin")
    set(extra EXCLUDE_FROM_ALL)
  endif()
  zev_installed_folder(${dir} full)
  foreach(program ${zev_game_programs})
    install(TARGETS ${program} RUNTIME DESTINATION ${dir} COMPONENT ${component} ${extra})
    set(in ${PROJECT_SOURCE_DIR}/packaging/${program}.desktop.in)
    set(out ${PROJECT_BINARY_DIR}/packaging/${component}/${program}.desktop)
    install(CODE "
      set(ZEV_INSTALL_FULL_PROGRAMDIR \"${full}\")
      configure_file(\"${in}\" \"${out}\" @ONLY)
    " COMPONENT ${component} ${extra})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${component} ${extra})
  endforeach()
endfunction()
zev_install_game_programs(bin ${CMAKE_INSTALL_BINDIR})
zev_install_game_programs(debian ${ZEV_INSTALL_GAMESDIR})

foreach(program ${zev_tool_programs})
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The web ranking's systemd unit (enabled by the administrator, not by the install) names the
# program by its full path, so it is made at install time too.
if(TARGET zevrankd)
  zev_installed_folder(${CMAKE_INSTALL_BINDIR} full)
  install(CODE "
    set(ZEV_INSTALL_FULL_BINDIR \"${full}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/zevrankd.service.in\" \"${PROJECT_BINARY_DIR}/packaging/zevrankd.service\" @ONLY)
  ")
  install(FILES ${PROJECT_BINARY_DIR}/packaging/zevrankd.service DESTINATION lib/systemd/system)
endif()

if(TARGET zevgame OR TARGET zevheadless)
  # Built by the content rules next to the programs; OPTIONAL so that a partial build still installs.
  install(FILES ${PROJECT_BINARY_DIR}/zev.dat ${PROJECT_BINARY_DIR}/zev.ixm ${PROJECT_BINARY_DIR}/zev.map
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zev OPTIONAL)
endif()

# The release this tree is: packaging/changelog, newest entry first, gives its version, date and
# maintainer.
file(READ ${PROJECT_SOURCE_DIR}/packaging/changelog zev_changelog)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/changelog)
# The version heads the newest entry, the maintainer and date end it (the first trailer line).
string(REGEX MATCH "^zev \\(([^)]+)\\)" zev_heading "${zev_changelog}")
set(ZEV_RELEASE_VERSION ${CMAKE_MATCH_1})
string(REGEX MATCH "\n -- ([^\n]+ <[^>\n]+>)  ([^\n]+)" zev_trailer "${zev_changelog}")
if(NOT zev_heading OR NOT zev_trailer)
  message(FATAL_ERROR "packaging/changelog does not begin with a whole entry for zev")
endif()
set(ZEV_RELEASE_MAINTAINER ${CMAKE_MATCH_1})
# The date as the metainfo gives it, and as the manual pages' date (SOURCE_DATE_EPOCH), so that
# a build of the same release makes the same files.
execute_process(COMMAND date -u -d "${CMAKE_MATCH_2}" +%F OUTPUT_VARIABLE ZEV_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_failed)
execute_process(COMMAND date -u -d "${CMAKE_MATCH_2}" +%s OUTPUT_VARIABLE ZEV_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(date_failed)
  message(FATAL_ERROR "packaging/changelog: the date of the newest entry cannot be read")
endif()
if(NOT ZEV_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is ${ZEV_RELEASE_VERSION}, the project is ${PROJECT_VERSION}")
endif()

find_program(GZIP gzip REQUIRED)
include(${PROJECT_SOURCE_DIR}/packaging/desktop_files.cmake)
include(${PROJECT_SOURCE_DIR}/packaging/manual_pages.cmake)
include(${PROJECT_SOURCE_DIR}/packaging/licences.cmake)
include(${PROJECT_SOURCE_DIR}/packaging/deb.cmake)
