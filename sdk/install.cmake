# Installs the SDK as plug-in authors build against it: the library, the headers of every SDK part
# and of the platform layer they include, the usage-event library with its headers, and a CMake package
# with the targets LumoraCenter::SDK and LumoraCenter::Corvane.
#   cmake --install build --component sdk --prefix /opt/lumora-sdk
# Only when asked for: a plain `cmake --install` installs the program, not these development files.
#   find_package(LumoraCenterSDK) ... target_link_libraries(myplugin PRIVATE LumoraCenter::SDK)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LUMORA_SDK_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/LumoraCenter-SDK)
set(LUMORA_SDK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LumoraCenterSDK)

install(TARGETS LumoraCenter-SDK lumora_platform lumora_platform_base Corvane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk EXCLUDE_FROM_ALL)
file(GLOB sdk_part_includes LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*/include)
foreach(dir ${sdk_part_includes})
  install(DIRECTORY ${dir}/ DESTINATION ${LUMORA_SDK_INCLUDE_DIR} COMPONENT sdk EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.h")
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/events/include/ DESTINATION ${LUMORA_SDK_INCLUDE_DIR} COMPONENT sdk EXCLUDE_FROM_ALL
  FILES_MATCHING PATTERN "*.h")
# The platform interfaces and the simulations a plug-in's tests use; the Linux backends stay inside.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/include/ DESTINATION ${LUMORA_SDK_INCLUDE_DIR} COMPONENT sdk EXCLUDE_FROM_ALL
  FILES_MATCHING PATTERN "*.h" PATTERN "linux" EXCLUDE)

configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/LumoraCenterSDKConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/LumoraCenterSDKConfig.cmake
  INSTALL_DESTINATION ${LUMORA_SDK_CMAKE_DIR}
  PATH_VARS LUMORA_SDK_INCLUDE_DIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/LumoraCenterSDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LumoraCenterSDKConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/LumoraCenterSDKConfigVersion.cmake
  DESTINATION ${LUMORA_SDK_CMAKE_DIR} COMPONENT sdk EXCLUDE_FROM_ALL)
