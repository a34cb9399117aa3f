# The Virtual Screen Setting page: its mode buttons and their pointing-hand hover.
list(APPEND VEYRA_LAYOUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/layout_mode_button_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pointing_hand_hover.cpp)
