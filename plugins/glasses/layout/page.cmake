# The Virtual Screen Setting page: its controller's view, the mode buttons and their pointing-hand hover.
list(APPEND VEYRA_LAYOUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/layout_mode_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_mode_button_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pointing_hand_hover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_layout_setting_view.cpp)

# The mode buttons' icons, drawn from the SVG sources of artwork/.
veyra_artwork(veyra_layout_artwork ${CMAKE_CURRENT_LIST_DIR} "Rendering the layout page's images")
