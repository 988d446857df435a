# /usr/share/doc/zev: the copyright file and the changelog. The copyright file quotes the fonts'
# licences from their packages' copyright files in content/fonts/LICENSES, kept there unchanged.
function(zev_licence_text file name out)
  file(READ ${PROJECT_SOURCE_DIR}/content/fonts/LICENSES/${file} text)
  # The paragraph's text: the indented lines after "License: NAME" (the first such with text).
  if(NOT text MATCHES "\nLicense: ${name}\n(( [^\n]*\n)+)")
    message(FATAL_ERROR "content/fonts/LICENSES/${file} holds no text for the licence ${name}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
zev_licence_text(xfonts-mplus.copyright original ZEV_LICENCE_MPLUS)
zev_licence_text(xfonts-shinonome.copyright Public-Domain ZEV_LICENCE_SHINONOME)
zev_licence_text(fonts-noto-cjk.copyright SIL-1.1 ZEV_LICENCE_OFL)
string(REGEX REPLACE "\n$" "" ZEV_LICENCE_OFL "${ZEV_LICENCE_OFL}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/content/fonts/LICENSES)

set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP} -DIN=${PROJECT_SOURCE_DIR}/packaging/changelog -DOUT=${changelog}
          -P ${PROJECT_SOURCE_DIR}/packaging/compress.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/packaging/compress.cmake
  COMMENT "Changelog" VERBATIM)
add_custom_target(zev_changelog ALL DEPENDS ${changelog})

install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
