# The controllers of the preset, game and system-managed editors of the Virtual Screen Setting page.
list(APPEND VEYRA_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/display_settings_opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preset_layout_model.cpp)
