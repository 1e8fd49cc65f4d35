# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and the Debian package.
#
# The program finds its pages and skin library beside itself. By the FHS the
# program and the library live in /usr/lib/zirta-tv and everything else it
# ships, which is the same on every architecture, in /usr/share/zirta-tv; the
# program directory holds a relative link to each of those, so the program
# still finds them beside itself. A launcher in /usr/bin starts it from a
# per-user working directory, where it keeps its pictures, caches and player
# page (the installed directories are read-only to users).
#
#   cmake --install build                    # onto this system
#   DESTDIR=/tmp/stage cmake --install build # into a staging root
#   cd build && cpack -G DEB                 # zirta-tv_<version>_<arch>.deb
#
# The destinations are absolute on purpose: the launcher names these places,
# so CMAKE_INSTALL_PREFIX does not move them. DESTDIR still does.

set(ZIRTA_INSTALL_DIR /usr/lib/zirta-tv CACHE INTERNAL "The installed program directory")
set(ZIRTA_DATA_DIR /usr/share/zirta-tv CACHE INTERNAL "The installed pages, player script, skin and pictures")
set(ZIRTA_DOC_DIR /usr/share/doc/zirta-tv)
# AppStream wants a reverse-DNS id, and the menu entry is named after it so
# that software centres pair the two.
set(ZIRTA_APP_ID example.zirta.ZirtaTV)

set(ZIRTA_DEFAULT_MAINTAINER "Zirta TV maintainers <maintainers@zirta.example>")
set(ZIRTA_PACKAGE_MAINTAINER "${ZIRTA_DEFAULT_MAINTAINER}" CACHE STRING
    "Maintainer field of the Debian package: Name <address>")
# Build directories configured earlier cached a default on a host that is no
# mail domain; lintian rejects it, so it gives way to the current default.
if(ZIRTA_PACKAGE_MAINTAINER STREQUAL "Zirta TV maintainers <zirta-tv@localhost>")
  set_property(CACHE ZIRTA_PACKAGE_MAINTAINER PROPERTY VALUE "${ZIRTA_DEFAULT_MAINTAINER}")
endif()
# dpkg and lintian need a name and an address on a dotted host; a package
# without them would go out with a field nobody can answer.
if(NOT ZIRTA_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ .]+(\\.[^<>@ .]+)+>$")
  message(FATAL_ERROR
    "ZIRTA_PACKAGE_MAINTAINER must read \"Name <address@host.domain>\", "
    "not \"${ZIRTA_PACKAGE_MAINTAINER}\"")
endif()

find_program(ZIRTA_GZIP gzip REQUIRED)

# --- the program directory -----------------------------------------------------

install(TARGETS zirta-tv RUNTIME DESTINATION ${ZIRTA_INSTALL_DIR})
# dlopen needs no execute bit on the skin library.
install(TARGETS skin_feature LIBRARY DESTINATION ${ZIRTA_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# A stripped install (the package's) also drops the compiler's version notes,
# as Debian's own packages do: nothing reads them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(binary zirta-tv SkinFeature.so)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}${ZIRTA_INSTALL_DIR}/\${binary}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# One link for each entry at the top of assets/ (a directory such as img/ is
# linked whole). They are made here and installed as links; relative, as
# Debian wants links within /usr, so they also hold in a staging root.
set(ZIRTA_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(REMOVE_RECURSE ${ZIRTA_LINK_DIR})
file(MAKE_DIRECTORY ${ZIRTA_LINK_DIR})
file(RELATIVE_PATH ZIRTA_DATA_FROM_PROGRAM ${ZIRTA_INSTALL_DIR} ${ZIRTA_DATA_DIR})
file(GLOB ZIRTA_ASSET_ENTRIES LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/assets
     CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
list(SORT ZIRTA_ASSET_ENTRIES)
set(ZIRTA_ASSET_LINKS)
foreach(entry IN LISTS ZIRTA_ASSET_ENTRIES)
  file(CREATE_LINK ${ZIRTA_DATA_FROM_PROGRAM}/${entry} ${ZIRTA_LINK_DIR}/${entry} SYMBOLIC)
  list(APPEND ZIRTA_ASSET_LINKS ${ZIRTA_LINK_DIR}/${entry})
endforeach()
install(FILES ${ZIRTA_ASSET_LINKS} DESTINATION ${ZIRTA_INSTALL_DIR})

# --- the data directory: what the build copies beside the program ------------

install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${ZIRTA_DATA_DIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                              GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# --- the desktop: launcher, menu entry, icons, AppStream ----------------------

install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/zirta-tv DESTINATION /usr/bin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZIRTA_APP_ID}.desktop DESTINATION /usr/share/applications)
foreach(size 48x48 256x256)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${size}/zirta-tv.png
          DESTINATION /usr/share/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZIRTA_APP_ID}.metainfo.xml DESTINATION /usr/share/metainfo)

# --- documentation: copyright, changelog, manual page -------------------------

# The manual page names the catalogue host this build reads.
configure_file(${CMAKE_SOURCE_DIR}/packaging/zirta-tv.1.in ${CMAKE_BINARY_DIR}/packaging/zirta-tv.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog COPYONLY)
# Debian's form: gzip -9 without name or time stamp, so the same text gives
# the same bytes.
set(ZIRTA_COMPRESSED_DOCS)
foreach(name changelog zirta-tv.1)
  set(plain ${CMAKE_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${ZIRTA_GZIP} -9nkf ${plain}
    DEPENDS ${plain}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND ZIRTA_COMPRESSED_DOCS ${plain}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${ZIRTA_COMPRESSED_DOCS})

install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${ZIRTA_DOC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/zirta-tv.1.gz DESTINATION /usr/share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION /usr/share/lintian/overrides
        RENAME zirta-tv)

# --- the Debian package --------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirta-tv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZIRTA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZIRTA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for internet TV channels (Зирта TV)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Зирта TV is a desktop viewer for internet television channels with a\n\
Russian interface. It pages through a TV listing site's channel catalogue,\n\
shows each channel's thumbnail and title, and plays the chosen channel in\n\
an embedded WebKitGTK browser.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Every path is absolute; the prefix only keeps CPack from adding an empty
# /usr/local to the package.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# dpkg-shlibdeps (package dpkg-dev) reads the libraries the program and the
# skin library link against and writes Depends with the right versions;
# packaging/DebianDepends.cmake runs it when cpack starts. Without it the
# same libraries are named by hand.
find_program(ZIRTA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZIRTA_DPKG_SHLIBDEPS)
  set(CPACK_ZIRTA_SHLIBDEPS ${ZIRTA_DPKG_SHLIBDEPS})
  set(CPACK_ZIRTA_ELF_LIST ${CMAKE_BINARY_DIR}/packaging/elf-files.cmake)
  file(GENERATE OUTPUT ${CPACK_ZIRTA_ELF_LIST} CONTENT
       "set(ZIRTA_ELF_FILES [[$<TARGET_FILE:zirta-tv>]] [[$<TARGET_FILE:skin_feature>]])\n")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/DebianDepends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, libglib2.0-0, libgtk-3-0, libwebkit2gtk-4.1-0, libcurl4, libjpeg62-turbo")
endif()
# WebKitGTK plays media through GStreamer; without these plugins most
# channels' streams have no decoder.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")

include(CPack)
