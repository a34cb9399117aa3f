# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the package's Depends from dpkg-shlibdeps over the
# application folder's programs and libraries and the programs installed beside them, with the
# programs, fonts, GStreamer elements and Qt plug-ins of runtime_needs.txt in Depends and Recommends. CPack's own dependency step runs `file` once for each of
# the folder's thousand resources to find them, minutes of a build; their first bytes tell it here.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(LUMORA_SHLIBDEPS dpkg-shlibdeps)
if(NOT LUMORA_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is needed to find the package's dependencies (Debian's dpkg-dev)")
endif()
file(GLOB_RECURSE candidates LIST_DIRECTORIES false "${CPACK_LUMORA_APP_DIR}/*")
# The programs installed beside the folder's own (lumora-ddc) come from elsewhere in the build.
set(binaries ${CPACK_LUMORA_PROGRAMS})
foreach(candidate IN LISTS candidates)
  if(IS_SYMLINK "${candidate}")
    continue()
  endif()
  file(READ "${candidate}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    list(APPEND binaries "${candidate}")
  endif()
endforeach()
if(NOT binaries)
  message(FATAL_ERROR "no program or library in ${CPACK_LUMORA_APP_DIR}: build the tree first")
endif()
set(private "")
foreach(folder IN LISTS CPACK_LUMORA_PRIVATE_LIBRARY_DIRS)
  list(APPEND private "-l${folder}")
endforeach()
# dpkg-shlibdeps wants a source package's control file in its working folder.
set(work "${CPACK_LUMORA_BINARY_DIR}/packaging/shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(TOUCH "${work}/debian/control")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${LUMORA_SHLIBDEPS} ${private} -O ${binaries}
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE shlibdeps_output
  ERROR_VARIABLE shlibdeps_errors
  RESULT_VARIABLE shlibdeps_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT shlibdeps_result EQUAL 0 OR NOT shlibdeps_output MATCHES "shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${shlibdeps_result}): ${shlibdeps_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")

# One row per need: relation, package, kind, what the code names.
file(STRINGS "${CPACK_LUMORA_RUNTIME_NEEDS}" need_rows REGEX "^[A-Z]")
foreach(row IN LISTS need_rows)
  if(NOT row MATCHES "^(Depends|Recommends)[ \t]+([a-z0-9.+-]+)[ \t]+(program|font|element|plugin)[ \t]+")
    message(FATAL_ERROR "${CPACK_LUMORA_RUNTIME_NEEDS}: malformed row \"${row}\"")
  endif()
  set(relation ${CMAKE_MATCH_1})
  set(package ${CMAKE_MATCH_2})
  if(relation STREQUAL "Depends")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${package}")
  else()
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ${package}")
  endif()
endforeach()
