# The Virtual Screen Setting page: its controller's view, the mode buttons and their pointing-hand hover.
list(APPEND VEYRA_LAYOUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/layout_mode_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_mode_button_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pointing_hand_hover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_layout_setting_view.cpp)

# The mode buttons' icons, drawn from the SVG sources of artwork/ into the plug-in's bundle at build time.
set(veyra_layout_artwork_dir ${CMAKE_CURRENT_LIST_DIR}/artwork)
file(GLOB veyra_layout_artwork_sources CONFIGURE_DEPENDS ${veyra_layout_artwork_dir}/*.svg)
set(veyra_layout_artwork_stamp ${CMAKE_BINARY_DIR}/veyra-layout-artwork.txt)
add_custom_command(OUTPUT ${veyra_layout_artwork_stamp}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:render-artwork>
          --list ${veyra_layout_artwork_dir}/images.json --sources ${veyra_layout_artwork_dir}
          --bundle veyra=${LUMORA_FRAMEWORKS_DIR}/VeyraUserInterfacePlugin.framework/Resources
          --stamp ${veyra_layout_artwork_stamp}
  DEPENDS render-artwork ${veyra_layout_artwork_dir}/images.json ${veyra_layout_artwork_sources}
  COMMENT "Rendering the layout page's images")
add_custom_target(veyra_layout_artwork ALL DEPENDS ${veyra_layout_artwork_stamp})
