# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it builds a package: the Depends field, worked out by
# dpkg-shlibdeps from the libraries the program and the skin library link
# against.
#
# CPack can do this itself, but then it also adds maintainer scripts that run
# ldconfig, because a shared object sits in a directory under /usr/lib. The
# skin library is loaded by its path and is nothing ldconfig looks after, so
# those scripts would only slow every install and removal down.
#
# CPACK_ZIRTA_SHLIBDEPS is the dpkg-shlibdeps program, CPACK_ZIRTA_ELF_LIST a
# file that sets ZIRTA_ELF_FILES to the built binaries.

if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_ZIRTA_SHLIBDEPS)
  include(${CPACK_ZIRTA_ELF_LIST})
  # dpkg-shlibdeps insists on a debian/control in the directory it runs in.
  set(zirta_work ${CPACK_PACKAGE_DIRECTORY}/_zirta_shlibdeps)
  file(REMOVE_RECURSE ${zirta_work})
  file(MAKE_DIRECTORY ${zirta_work}/debian)
  file(WRITE ${zirta_work}/debian/control "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${CPACK_ZIRTA_SHLIBDEPS} -O ${ZIRTA_ELF_FILES}
    WORKING_DIRECTORY ${zirta_work}
    OUTPUT_VARIABLE zirta_shlibdeps_output
    ERROR_VARIABLE zirta_shlibdeps_error
    RESULT_VARIABLE zirta_shlibdeps_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE ${zirta_work})
  if(NOT zirta_shlibdeps_result EQUAL 0
     OR NOT zirta_shlibdeps_output MATCHES "(^|\n)shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${ZIRTA_ELF_FILES}:\n"
                        "${zirta_shlibdeps_output}\n${zirta_shlibdeps_error}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_2}")
endif()
