# The desktop of the glasses' host application (screens, pointer, its main window): the simulation in
# the base library; an X11 session's own in libLumoraPlatform.so, with the displays of the X screen
# that capture shares.
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_host_desktop.cpp)
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/linux/x11_display_areas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/x11_host_desktop.cpp
)

# Against an X server of each test's own (Xvfb -displayfd); xdotool and xwininfo read the results back.
lumora_test(platform_host_desktop_tests LABEL "desktop"
  SOURCES tests/x11_host_desktop_test.cpp
  LIBS lumora_platform lumora_test_support
  TIMEOUT 120)
