# Display registry: the online displays and their registry records with their I2C channels.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/desktop_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/edid_facts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/drm_display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_screens.cpp
)
target_link_libraries(lumora_platform_base PUBLIC nlohmann_json::nlohmann_json)
# The arrangement of an X11 session's screens through RandR, over the shared X11 connection: in
# libLumoraPlatform.so with the other X11 services, so the tools that link only the base never load
# libxcb.
pkg_check_modules(XCB_RANDR REQUIRED IMPORTED_TARGET xcb-randr)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/x11_randr_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/x11_randr_configuration.cpp)
target_link_libraries(lumora_platform PUBLIC PkgConfig::XCB_RANDR)
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/display_registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/x11_randr_configuration_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/simulated_screens_test.cpp)
endif()

# Mirroring through RandR on Xorg with the dummy video driver (two outputs), read back with xrandr.
lumora_test(platform_randr_tests LABEL "desktop"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/x11_randr_configuration_desktop_test.cpp
  LIBS lumora_platform lumora_test_support
  TIMEOUT 120)
