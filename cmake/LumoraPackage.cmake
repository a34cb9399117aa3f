# The Debian package of the installed program, built by CPack from this build tree:
#   cpack -G DEB (in the build folder), or scripts/package
# It holds what `cmake --install` puts under /usr (the application folder, the launchers, the desktop
# entry and icons) and the device access a desktop user needs: udev rules that give the logged-in
# user the maker's HID accessories and the DDC/CI buses, and i2c-dev loaded at boot.

# The USB ids of the udev rules come from the product settings, as every other id of the maker.
file(READ ${CMAKE_SOURCE_DIR}/resources/LumoraCenter-SDK/product.json lumora_product_json)
foreach(pair "usbVendorId;LUMORA_USB_VENDOR" "dialUsbProductId;LUMORA_DIAL_PRODUCT"
             "glassesUsbProductId;LUMORA_GLASSES_PRODUCT")
  list(GET pair 0 key)
  list(GET pair 1 variable)
  string(JSON id GET "${lumora_product_json}" ${key})
  # udev compares sysfs' text: four lower-case hexadecimal digits without prefix.
  string(TOLOWER "${id}" id)
  string(REGEX REPLACE "^0x" "" id "${id}")
  if(NOT id MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
    message(FATAL_ERROR "product.json: ${key} is not a 16-bit hexadecimal USB id")
  endif()
  set(${variable} ${id})
endforeach()
set(LUMORA_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/lumora-center.rules.in
               ${LUMORA_PACKAGING_DIR}/70-lumora-center.rules @ONLY)
# A package with the development log key says so in its version, which sorts before the release's.
set(LUMORA_PACKAGE_VERSION ${PROJECT_VERSION})
if(LUMORA_DEVELOPMENT_PACKAGE)
  set(LUMORA_PACKAGE_VERSION ${PROJECT_VERSION}~dev)
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${LUMORA_PACKAGING_DIR}/changelog @ONLY)
# Debian wants the changelog compressed, and reproducibly (no name or time stamp in the file).
add_custom_command(OUTPUT ${LUMORA_PACKAGING_DIR}/changelog.gz
  COMMAND gzip -9nkf ${LUMORA_PACKAGING_DIR}/changelog
  DEPENDS ${LUMORA_PACKAGING_DIR}/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(lumora_package_files ALL DEPENDS ${LUMORA_PACKAGING_DIR}/changelog.gz)

# The manual pages and the software centres' description, with the package's version.
foreach(page lumora-center lumora-ddc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/man/${page}.1 ${LUMORA_PACKAGING_DIR}/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${LUMORA_PACKAGING_DIR}/${page}.1.gz
    COMMAND gzip -9nkf ${LUMORA_PACKAGING_DIR}/${page}.1
    DEPENDS ${LUMORA_PACKAGING_DIR}/${page}.1
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND lumora_manual_pages ${LUMORA_PACKAGING_DIR}/${page}.1.gz)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/lumora-center.metainfo.xml
               ${LUMORA_PACKAGING_DIR}/com.kavo.LumoraCenter.metainfo.xml @ONLY)
add_custom_target(lumora_manual_pages ALL DEPENDS ${lumora_manual_pages})
install(FILES ${lumora_manual_pages} DESTINATION share/man/man1)
install(FILES ${LUMORA_PACKAGING_DIR}/com.kavo.LumoraCenter.metainfo.xml DESTINATION share/metainfo)

# lumora-ddc beside the program, on the application folder's libraries, with its launcher link.
set_target_properties(lumora-ddc PROPERTIES
  INSTALL_RPATH "$ORIGIN/../Frameworks/LumoraPlatform.framework;$ORIGIN/../Frameworks/LumoraCenter-SDK.framework")
install(TARGETS lumora-ddc RUNTIME DESTINATION lib/lumora-center/LumoraCenter.app/Contents/MacOS)
install(CODE [[
  set(bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(MAKE_DIRECTORY "${bin}")
  message(STATUS "Installing: ${bin}/lumora-ddc")
  file(CREATE_LINK ../lib/lumora-center/LumoraCenter.app/Contents/MacOS/lumora-ddc "${bin}/lumora-ddc" SYMBOLIC)
]])

# Rules numbered below the seat rules (73), which turn "uaccess" into the user's ACL.
install(FILES ${LUMORA_PACKAGING_DIR}/70-lumora-center.rules DESTINATION lib/udev/rules.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/modules-load.conf DESTINATION lib/modules-load.d
        RENAME lumora-center.conf)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${LUMORA_PACKAGING_DIR}/changelog.gz
        DESTINATION share/doc/lumora-center)

# Shared libraries are not programs: the application folder is copied with its build modes, in which
# the linker made them executable.
install(CODE [[
  file(GLOB_RECURSE libraries "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/lumora-center/*.so")
  if(libraries)
    file(CHMOD ${libraries} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
]])
# The application folder is copied as a folder, which CPack's stripping of installed targets does not
# reach: its programs and libraries are stripped here, as Debian's tools would.
install(CODE [[
  file(GLOB_RECURSE copied "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/lumora-center/*")
  foreach(candidate IN LISTS copied)
    if(IS_SYMLINK "${candidate}" OR IS_DIRECTORY "${candidate}")
      continue()
    endif()
    file(READ "${candidate}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND strip --strip-unneeded --remove-section=.comment --remove-section=.note
                              "${candidate}" RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR "could not strip ${candidate}")
      endif()
    endif()
  endforeach()
]])

set(CPACK_GENERATOR DEB)
# The program's package only: the SDK's development files (component "sdk") are not a user's. A
# single package installs every component unless the project's install is limited to the one.
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_PACKAGE_NAME lumora-center)
set(CPACK_PACKAGE_VENDOR Kavo)
set(CPACK_PACKAGE_VERSION ${LUMORA_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "Kavo <lumora-center@kavo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings of Kavo monitors over DDC/CI and Kavo display glasses")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Lumora Center reads and writes the settings of the maker's external monitors
over DDC/CI: picture presets, multi-monitor tools, colour calibration with the
USB dial. It also drives the maker's display glasses. The package gives the
user at the seat access to the monitors' I2C buses and to the maker's USB
accessories, and loads the i2c-dev module at boot.")
if(LUMORA_DEVELOPMENT_PACKAGE)
  # Debian keeps a synopsis under 80 characters: the shorter one, marked.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings of Kavo monitors and display glasses (development build)")
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
.
This is a development package: it carries the published development key of
the service log, so anyone can read the logs it writes.")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The dependencies come from dpkg-shlibdeps over the built application folder (package_depends.cmake);
# the application's own libraries live in that folder, where it finds them.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/package_depends.cmake)
set(CPACK_LUMORA_APP_DIR ${LUMORA_APP_DIR})
get_target_property(lumora_ddc_dir lumora-ddc RUNTIME_OUTPUT_DIRECTORY)
set(CPACK_LUMORA_PROGRAMS ${lumora_ddc_dir}/lumora-ddc)
set(CPACK_LUMORA_BINARY_DIR ${CMAKE_BINARY_DIR})
set(CPACK_LUMORA_PRIVATE_LIBRARY_DIRS
  ${LUMORA_FRAMEWORKS_DIR}/LumoraCenter-SDK.framework
  ${LUMORA_FRAMEWORKS_DIR}/LumoraPlatform.framework
  ${LUMORA_FRAMEWORKS_DIR}/Corvane.framework)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
# The programs, fonts and GStreamer plug-ins the program uses beyond its libraries: Depends and
# Recommends from one table.
set(CPACK_LUMORA_RUNTIME_NEEDS ${CMAKE_SOURCE_DIR}/packaging/runtime_needs.txt)
# Device access at install, not only after the next boot; given back at removal.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Only the install rules: the package is made from the tree as it was built.
set(CPACK_SOURCE_IGNORE_FILES "/build")
include(CPack)

if(LUMORA_BUILD_TESTS)
  find_program(DPKG_DEB dpkg-deb)
  if(DPKG_DEB)
    add_test(NAME debian_package
      COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/tests_package.sh ${CMAKE_BINARY_DIR})
    # It packs the whole built tree: the last of the suite, alone.
    set_tests_properties(debian_package PROPERTIES LABELS "package" TIMEOUT 900 RUN_SERIAL ON)
    # It packs what the whole tree installs.
    lumora_test_needs(debian_package LUMORA_WHOLE_TREE)
  endif()
endif()
