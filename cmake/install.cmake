# What `cmake --install` puts where, and the Debian package CPack makes of it.
include(GNUInstallDirs)

option(BULLETEER_PACKAGE "Install as the Debian package ships it: its changelog, a stripped program"
       OFF)
set(BULLETEER_MAINTAINER "" CACHE STRING "The Maintainer field of the Debian package")

install(TARGETS bulleteer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every date written into the installed files is the last commit's (or SOURCE_DATE_EPOCH's, which
# string(TIMESTAMP) takes from the environment), so the same source gives the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
string(TIMESTAMP BULLETEER_PAGE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP BULLETEER_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The manual page and the README name where the default configuration lies, for the prefix.
set(BULLETEER_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/bulleteer)
configure_file(${PROJECT_SOURCE_DIR}/docs/bulleteer.1.in ${PROJECT_BINARY_DIR}/bulleteer.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/README.in ${PROJECT_BINARY_DIR}/README @ONLY)
set(compressed ${PROJECT_BINARY_DIR}/bulleteer.1.gz)
if(BULLETEER_PACKAGE)
  # From NEWS.md, whose newest version must be the one being built.
  file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md news_versions REGEX "^## ")
  list(GET news_versions 0 news_newest)
  if(NOT news_newest MATCHES "^## ${PROJECT_VERSION} ")
    message(FATAL_ERROR "NEWS.md's newest version is not ${PROJECT_VERSION}: ${news_newest}")
  endif()
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-changelog
                          ${PROJECT_SOURCE_DIR}/NEWS.md ${BULLETEER_MAINTAINER}
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/changelog.gz)
endif()
# gzip -n: no name or time stamp inside, so the same text gives the same bytes.
foreach(file ${compressed})
  string(REGEX REPLACE "\\.gz$" "" plain ${file})
  add_custom_command(OUTPUT ${file} COMMAND gzip -9nc ${plain} > ${file} DEPENDS ${plain}
                     VERBATIM)
endforeach()
add_custom_target(bulleteer_docs ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/bulleteer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The default configuration is data the program's users copy, not documentation.
install(FILES "${PROJECT_SOURCE_DIR}/dist/q!-news.ini" DESTINATION ${CMAKE_INSTALL_DATADIR}/bulleteer)
install(FILES ${PROJECT_BINARY_DIR}/README ${PROJECT_SOURCE_DIR}/dist/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where bash-completion looks for a command's completion when it is first completed.
install(FILES ${PROJECT_SOURCE_DIR}/dist/bulleteer.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME bulleteer)

if(BULLETEER_PACKAGE)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/dist/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME bulleteer)
  # As Debian strips: the compiler's .comment and the .note sections are of no use at run time.
  find_program(BULLETEER_STRIP NAMES strip REQUIRED)
  install(CODE "execute_process(COMMAND ${BULLETEER_STRIP} --remove-section=.comment
                                        --remove-section=.note
                                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bulleteer\"
                                COMMAND_ERROR_IS_FATAL ANY)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bulleteer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${BULLETEER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BULLETEER_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by `serve` when it starts rather than linked, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmicrohttpd12")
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
The default configuration is in /usr/share/bulleteer/.")
include(CPack)

# The page's files as the `web` preset builds them, when that folder is named: `serve` finds them
# in share/bulleteer/web (BULLETEER_PAGE_FOLDER, src/CMakeLists.txt).
set(BULLETEER_PAGE_BUILD "" CACHE PATH "The folder of the page's built files, to install")
if(BULLETEER_PAGE_BUILD)
  install(DIRECTORY ${BULLETEER_PAGE_BUILD}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/bulleteer/web)
endif()
