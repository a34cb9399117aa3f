# The desktop's portals (xdg-desktop-portal) on the process's session-bus connection, in
# libLumoraPlatform.so beside the bus: one Request/Response exchange that every portal shares, the
# ScreenCast portal (the desktop's monitors as PipeWire nodes, its restore token kept in the data folder)
# and the GlobalShortcuts portal (the hotkeys the desktop grabs for us).
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/portal_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_screen_cast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_global_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_desktop.cpp)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/portal_plan_test.cpp)
endif()

# Against the real frontend (xdg-desktop-portal) on a bus of each test's own, with a portal backend of
# the test's and a PipeWire daemon for the remotes it opens (lumora/portal_test_bus.h).
lumora_test(platform_portal_tests LABEL "portal"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/portal_frontend_test.cpp
  LIBS lumora_platform lumora_test_support PkgConfig::PIPEWIRE
  TIMEOUT 120)
if(TARGET platform_portal_tests)
  # SPA's headers (the test's video source) are inline C whose structure literals leave fields out.
  target_compile_options(platform_portal_tests PRIVATE -Wno-missing-field-initializers)
endif()

# A frontend stopped while the desktop services open (SIGSTOP), in a program of its own: the process's
# one session-bus connection is the test's bus.
lumora_test(platform_portal_probe_tests LABEL "portal"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/portal_probe_test.cpp
  LIBS lumora_platform lumora_test_support
  TIMEOUT 60)
