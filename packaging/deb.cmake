# The Debian package (make deb): CPack's DEB generator over the install tree of this build, with
# the player's programs in /usr/games as Debian's games are (the "debian" install component in
# place of "bin"), dependencies from dpkg-shlibdeps and stripped programs. One package holds
# everything; the tools and the ranking server stay in /usr/bin (see packaging/lintian-overrides).
if(NOT zev_game_programs AND NOT zev_tool_programs)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zev COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME zev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL zev debian)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME zev)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEV_RELEASE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A home page on this very machine (the default, the local web ranking) is no home of the
# project: the package names none until ZEV_HOME_PAGE is set to one.
if(NOT ZEV_HOME_PAGE MATCHES "^https?://(127\\.[0-9.]+|localhost|\\[::1\\])([:/]|$)")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZEV_HOME_PAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(TARGET zevsetup OR TARGET zevrank)
  # The dialogs cannot open a window without Qt's platform plugins, and their Japanese text wants
  # a Japanese font (the stand-ins their style asks for).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vertically scrolling arcade shooting game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Zev is a vertically scrolling arcade shooting game in which everything is a
glyph: your craft is a kanji, and so are the enemies, their bullets and the
ground below. It plays like an arcade board, with a boot screen, a notice
card, an attract demo and a service menu with its test screens.

The package holds the game (zevgame), its settings dialog (zevsetup), the
ranking password dialog for the web ranking (zevrank), the content compiler
and inspector (zevdata), the game on a virtual, deterministic platform for
tests and recordings (zevheadless) and the web ranking's server (zevrankd,
with a systemd unit that the install leaves disabled).")

include(CPack)
