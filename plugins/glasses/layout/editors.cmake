# The preset, game and system-managed editors of the Virtual Screen Setting page.
list(APPEND VEYRA_LAYOUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/layout_editors.cpp)
