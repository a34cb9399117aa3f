# The X11 session's services over XCB, in libLumoraPlatform.so, so the command-line tools that link
# only the base never load libxcb. One connection (x11_connection.h) that every service shares: key
# and pointer events (XInput 2 raw key events on the root, a key grab for the brightness keys, RECORD
# for the pointer's events with their places, on a connection of its own), the screens' arrangement and their configuration through RandR, other programs'
# windows through the window manager (EWMH), capture of each display's rectangle of the root window
# (MIT-SHM or GetImage, read only where DAMAGE says something was drawn), and the glasses' host desktop.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xinput xcb-record)
pkg_check_modules(XCB_RANDR REQUIRED IMPORTED_TARGET xcb-randr)
pkg_check_modules(XCB_SHM REQUIRED IMPORTED_TARGET xcb-shm)
pkg_check_modules(XCB_DAMAGE REQUIRED IMPORTED_TARGET xcb-damage)
pkg_check_modules(XCB_XFIXES REQUIRED IMPORTED_TARGET xcb-xfixes)
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/x11_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_randr_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_randr_configuration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_window_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_screen_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_display_areas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_host_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_desktop.cpp
)
target_link_libraries(lumora_platform PUBLIC PkgConfig::XCB PkgConfig::XCB_RANDR PkgConfig::XCB_SHM
  PkgConfig::XCB_DAMAGE PkgConfig::XCB_XFIXES)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/x11_randr_configuration_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/x11_window_geometry_test.cpp)
endif()

# Against an X server of each test's own (Xvfb -displayfd), xdotool (or XTest from the test itself)
# playing the user, xwininfo and xrandr reading the results back.
pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb-xtest)
lumora_test(platform_desktop_tests LABEL "desktop"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/x11_frame_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/x11_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/x11_window_control_test.cpp
  LIBS lumora_platform lumora_test_support PkgConfig::XCB_XTEST
  TIMEOUT 120)
lumora_test(platform_host_desktop_tests LABEL "desktop"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/x11_host_desktop_test.cpp
  LIBS lumora_platform lumora_test_support
  TIMEOUT 120)
# Mirroring through RandR on Xorg with the dummy video driver (two outputs), read back with xrandr.
lumora_test(platform_randr_tests LABEL "desktop"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/x11_randr_configuration_desktop_test.cpp
  LIBS lumora_platform lumora_test_support
  TIMEOUT 120)

# A small X client of the tests' own: another program's window, with the hints a test asks for.
if(LUMORA_BUILD_TESTS)
  add_executable(x_test_client ${CMAKE_CURRENT_LIST_DIR}/tests/x_test_client.cpp)
  target_link_libraries(x_test_client PRIVATE PkgConfig::XCB)
  lumora_warnings(x_test_client)
  set_target_properties(x_test_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
if(TARGET platform_desktop_tests)
  target_compile_definitions(platform_desktop_tests PRIVATE LUMORA_X_TEST_CLIENT="$<TARGET_FILE:x_test_client>")
  add_dependencies(platform_desktop_tests x_test_client)
endif()
