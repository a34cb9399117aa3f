# Qt widgets of the Virtual Screen Setting page, its editors and their drawing pieces.
list(APPEND VEYRA_LAYOUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/add_sub_view_icon_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capsule_button_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/center_cross_indicator_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom_mode_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom_sub_window_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drag_gesture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_views.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_custom_sub_window_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_keys.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/editors.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/page.cmake)
