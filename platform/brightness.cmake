# Brightness keys: the session media-key tap with its trust check (simulated: Linux has none for a
# desktop program), and the on-screen level display the application provides.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/brightness_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_media_key_tap.cpp)
