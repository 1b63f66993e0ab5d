# What `cmake --install` puts beside the program (the manual page, the
# copyright and changelog, the desktop entry), and the Debian package that
# CPack makes of the same install (`make deb`).

# Directories that install makes are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(KEYHAUNT_MAINTAINER "Keyhaunt developers <keyhaunt@example.org>"
  CACHE STRING "The package's maintainer, as in doc/changelog")

# The manual page carries the project's version; pages and changelogs are
# installed compressed with no name or time in the header, as Debian does.
set(KEYHAUNT_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
configure_file(doc/keyhaunt.6.in ${KEYHAUNT_DOC_DIR}/keyhaunt.6 @ONLY)
add_custom_command(OUTPUT ${KEYHAUNT_DOC_DIR}/keyhaunt.6.gz
  COMMAND gzip -9nc ${KEYHAUNT_DOC_DIR}/keyhaunt.6 > ${KEYHAUNT_DOC_DIR}/keyhaunt.6.gz
  DEPENDS ${KEYHAUNT_DOC_DIR}/keyhaunt.6)
add_custom_command(OUTPUT ${KEYHAUNT_DOC_DIR}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog > ${KEYHAUNT_DOC_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog)
add_custom_target(keyhaunt_docs ALL DEPENDS ${KEYHAUNT_DOC_DIR}/keyhaunt.6.gz ${KEYHAUNT_DOC_DIR}/changelog.gz)
# The install takes them, so building the program alone (the README's
# `--target keyhaunt`) makes them too.
add_dependencies(keyhaunt keyhaunt_docs)

# The copyright file in Debian's machine-readable form, made from LICENSE so
# that the two cannot part.
file(READ LICENSE KEYHAUNT_LICENSE)
if(NOT KEYHAUNT_LICENSE MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE is no longer the MIT licence with one copyright line; update cmake/package.cmake")
endif()
set(KEYHAUNT_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" KEYHAUNT_LICENSE_BODY "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " KEYHAUNT_LICENSE_BODY " ${KEYHAUNT_LICENSE_BODY}")
file(CONFIGURE OUTPUT ${KEYHAUNT_DOC_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Keyhaunt

Files: *
Copyright: ${KEYHAUNT_COPYRIGHT_HOLDER}
License: Expat
${KEYHAUNT_LICENSE_BODY}
")

install(FILES ${KEYHAUNT_DOC_DIR}/keyhaunt.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${KEYHAUNT_DOC_DIR}/copyright ${KEYHAUNT_DOC_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/keyhaunt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The AppStream metainfo, with the newest release of doc/changelog: its
# version from the first line, its date from the first trailer line.
file(STRINGS doc/changelog KEYHAUNT_CHANGELOG_HEAD LIMIT_COUNT 1)
file(STRINGS doc/changelog KEYHAUNT_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/changelog)
if(NOT KEYHAUNT_CHANGELOG_HEAD MATCHES "^keyhaunt \\(([^)]+)\\)"
   OR NOT KEYHAUNT_CHANGELOG_TRAILER MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "doc/changelog does not start with a release entry in Debian's form")
endif()
string(REGEX MATCH "^keyhaunt \\(([^)]+)\\)" KEYHAUNT_CHANGELOG_HEAD "${KEYHAUNT_CHANGELOG_HEAD}")
set(KEYHAUNT_RELEASE_VERSION "${CMAKE_MATCH_1}")
string(REGEX MATCH ">  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) "
  KEYHAUNT_CHANGELOG_TRAILER "${KEYHAUNT_CHANGELOG_TRAILER}")
set(KEYHAUNT_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND KEYHAUNT_MONTHS "${CMAKE_MATCH_2}" KEYHAUNT_RELEASE_MONTH)
math(EXPR KEYHAUNT_RELEASE_MONTH "${KEYHAUNT_RELEASE_MONTH} + 1" OUTPUT_FORMAT DECIMAL)
if(KEYHAUNT_RELEASE_MONTH LESS 10)
  set(KEYHAUNT_RELEASE_MONTH "0${KEYHAUNT_RELEASE_MONTH}")
endif()
set(KEYHAUNT_RELEASE_DATE "${CMAKE_MATCH_3}-${KEYHAUNT_RELEASE_MONTH}-${CMAKE_MATCH_1}")
set(KEYHAUNT_APPSTREAM_ID org.example.keyhaunt)
configure_file(data/keyhaunt.metainfo.xml.in ${KEYHAUNT_DOC_DIR}/${KEYHAUNT_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${KEYHAUNT_DOC_DIR}/${KEYHAUNT_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/keyhaunt.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# A stripped install (--strip, and so the package) also loses the compiler's
# notes, which nothing reads at run time.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:keyhaunt>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The package holds the install as configured: `make deb` sets the prefix to
# /usr and the program's folder to games, so the data directory compiled in
# is the one the package fills.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyhaunt)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "typing-practice game for the terminal, with ghosts")
set(CPACK_PACKAGE_DESCRIPTION
"Keyhaunt teaches touch typing on an 80 x 25 terminal. The screen is a board
of keyboard characters; the player moves to one of the eight cells around
by typing the character shown there, and every correct key scores a point.
Six ghosts wander over the board: a run of correct keys makes the player
SAFE to catch them for ten points each, but a ghost met in WARNING takes
the whole score.

Boards range from the home keys alone to every printable character, and
may add characters of the player's own. Each player keeps a best score and
the most ghosts caught for each standard board. A manual of eight sections
is shown from the instruction menu.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KEYHAUNT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
include(CPack)
