# Global key and pointer events. The simulations live in the base library (tests, simulated mode and
# sessions without a counterpart); an X11 session has real ones over XCB (XInput 2 raw key events on
# the root, a key grab for the brightness keys, RECORD for the pointer's events with their places), in
# libLumoraPlatform.so beside the bus services, so the command-line tools that link only the base
# never load libxcb. The connection helper (x11_connection.h) is the one every X11 service of the
# desktop shares.
target_sources(lumora_platform_base PRIVATE
  linux/desktop_session.cpp
  sim/simulated_key_event_source.cpp
  sim/simulated_pointer_event_source.cpp
)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xinput xcb-record)
target_sources(lumora_platform PRIVATE
  linux/x11_connection.cpp
  linux/x11_input.cpp
)
target_link_libraries(lumora_platform PUBLIC PkgConfig::XCB)
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE tests/input_sources_test.cpp)
endif()

# The X11 services against an X server of each test's own (Xvfb -displayfd), xdotool playing the user.
pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb-xtest)
lumora_test(platform_desktop_tests LABEL "desktop"
  SOURCES tests/x11_input_test.cpp
  LIBS lumora_platform lumora_test_support PkgConfig::XCB_XTEST
  TIMEOUT 120)
