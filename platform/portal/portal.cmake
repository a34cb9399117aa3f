# The desktop's portals (xdg-desktop-portal) on the process's session-bus connection, in
# libLumoraPlatform.so beside the bus: one Request/Response exchange that every portal shares, the
# ScreenCast portal (the desktop's monitors as PipeWire nodes, its restore token kept in the data folder)
# and the GlobalShortcuts portal (the hotkeys the desktop grabs for us).
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/portal_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_screen_cast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_global_shortcuts.cpp)
