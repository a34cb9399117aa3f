# Plain C++ of the glasses plug-in (no Qt): tested without widgets.
list(APPEND VEYRA_MODEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/colour_profiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom_layout_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glasses_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_link_opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipd_adjustment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_presets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/range_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtf_to_html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_layout_setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_push.cpp
  ${CMAKE_CURRENT_LIST_DIR}/side_placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tutorial_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veyra_ipc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veyra_plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veyra_preferences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewing_distance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire_format.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/editors.cmake)
