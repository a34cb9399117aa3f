# The preset, game and system-managed editors of the Virtual Screen Setting page.
list(APPEND VEYRA_LAYOUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apply_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/basic_sub_window_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_mode_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_editors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preset_mode_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_managed_layout_mode_view.cpp)
