# What `cmake --install` puts where, and the Debian package CPack makes of it.
include(GNUInstallDirs)

install(TARGETS bulleteer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(BULLETEER_MAINTAINER "bulleteer maintainers <bulleteer@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# The manual page names where the default configuration lies, so it is filled in for the prefix.
set(BULLETEER_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/docs/bulleteer.1 ${PROJECT_BINARY_DIR}/bulleteer.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/changelog ${PROJECT_BINARY_DIR}/changelog @ONLY)
# gzip -n: no name or time stamp inside, so the same page gives the same bytes.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/bulleteer.1.gz ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/bulleteer.1 > ${PROJECT_BINARY_DIR}/bulleteer.1.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/bulleteer.1 ${PROJECT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(bulleteer_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/bulleteer.1.gz
                                             ${PROJECT_BINARY_DIR}/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/bulleteer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${PROJECT_SOURCE_DIR}/dist/q!-news.ini" ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/dist/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bulleteer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${BULLETEER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BULLETEER_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION news)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack starts every line after the first with a blank; a lone dot is an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "full-screen news editor for an 80x25 colour text screen
bulleteer is a keyboard-driven tool for the terminal with which one operator
writes, lists, revises and clears short news items: a title of up to 25
characters, fifteen lines of up to 75 characters and one of thirteen display
effects.
.
The items are plain text files in code page 437 with CR LF line ends, kept in
a data folder below the folder the program is started in, for whatever shows
the news later. Every file is replaced atomically, and only one copy of the
program at a time may use a folder.
.
The default configuration is in /usr/share/doc/bulleteer/.")
include(CPack)
