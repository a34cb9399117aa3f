# Qt widgets of the glasses' settings pages (distance, display, gestures, system, about).
list(APPEND VEYRA_PAGES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/about_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/distance_setting_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gesture_tutorial_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_mode_setting_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_mode_sub_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipd_adjustment_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipd_adjustment_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/multimedia_video_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placeholder_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/range_slider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_views.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_look.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_page_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veyra_preference_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_frame_view.cpp)

# The pages' images, drawn from the SVG sources of artwork/ into the plug-in's bundle at build time.
set(veyra_artwork_dir ${CMAKE_CURRENT_LIST_DIR}/artwork)
file(GLOB veyra_artwork_sources CONFIGURE_DEPENDS ${veyra_artwork_dir}/*.svg)
set(veyra_artwork_stamp ${CMAKE_BINARY_DIR}/veyra-page-artwork.txt)
add_custom_command(OUTPUT ${veyra_artwork_stamp}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:render-artwork>
          --list ${veyra_artwork_dir}/images.json --sources ${veyra_artwork_dir}
          --bundle veyra=${LUMORA_FRAMEWORKS_DIR}/VeyraUserInterfacePlugin.framework/Resources
          --stamp ${veyra_artwork_stamp}
  DEPENDS render-artwork ${veyra_artwork_dir}/images.json ${veyra_artwork_sources}
  COMMENT "Rendering the glasses pages' images")
add_custom_target(veyra_page_artwork ALL DEPENDS ${veyra_artwork_stamp})
include(${CMAKE_CURRENT_LIST_DIR}/tutorial_clips.cmake)
