# Install rules, run once every program target exists (deferred from BuildSettings.cmake).
# The programs go to bin; the game's data files, which it looks for in its working folder, go
# to share/zev, and the game's desktop entry starts it there.
include(GNUInstallDirs)

# The desktop entries and the service unit name absolute folders, so they are made at install
# time, when the prefix given to "cmake --install --prefix" is known.
function(zev_install_configured file destination)
  set(in ${PROJECT_SOURCE_DIR}/packaging/${file}.in)
  set(out ${PROJECT_BINARY_DIR}/packaging/${file})
  foreach(dir BINDIR DATADIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(${dir} "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  install(CODE "
    set(ZEV_INSTALL_FULL_BINDIR \"${BINDIR}\")
    set(ZEV_INSTALL_FULL_GAMEDIR \"${DATADIR}/zev\")
    configure_file(\"${in}\" \"${out}\" @ONLY)
  ")
  install(FILES ${out} DESTINATION ${destination})
endfunction()

foreach(program zevgame zevsetup zevrank)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    zev_install_configured(${program}.desktop ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
endforeach()

# The web ranking and its systemd unit (enabled by the administrator, not by the install).
install(TARGETS zevrankd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
zev_install_configured(zevrankd.service lib/systemd/system)

if(TARGET zevgame)
  # Built by the content rules next to the game; OPTIONAL so that a partial build still installs.
  install(FILES ${PROJECT_BINARY_DIR}/zev.dat ${PROJECT_BINARY_DIR}/zev.ixm
                ${PROJECT_BINARY_DIR}/zev.map
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zev OPTIONAL)
endif()

if(TARGET zevgame OR TARGET zevsetup OR TARGET zevrank)
  install(FILES ${PROJECT_SOURCE_DIR}/content/images/icon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME zev.png)
endif()
