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
  ${CMAKE_CURRENT_LIST_DIR}/placeholder_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/range_slider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_views.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_look.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_page_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tutorial_video_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veyra_preference_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_frame_view.cpp)

# The pages' images, drawn from the SVG sources of artwork/.
veyra_artwork(veyra_page_artwork ${CMAKE_CURRENT_LIST_DIR} "Rendering the glasses pages' images")
include(${CMAKE_CURRENT_LIST_DIR}/tutorial_clips.cmake)
