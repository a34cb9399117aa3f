# Tests of the custom layout editor (label layout-editor): side placement, the editor's model and the
# canvas pan without widgets; with Qt the drawing pieces, tiles and editor offscreen, and veyra-render.
lumora_test(veyra_layout_editor_model_tests LABEL "layout-editor"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/custom_layout_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/side_placement_test.cpp
  LIBS veyra_model lumora_contract_test_support)

if(LUMORA_WITH_QT)
  lumora_test(veyra_layout_editor_tests LABEL "layout-editor" QT
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_editor_widget_test.cpp
    LIBS veyra_pages lumora_contract_test_support Qt6::Test)

  if(LUMORA_BUILD_TESTS)
    foreach(theme velmorTheme qorTheme standardTheme)
      add_test(NAME veyra_render_custom_editor_${theme}
        COMMAND veyra-render --view custom-editor --theme ${theme}
                --out ${CMAKE_BINARY_DIR}/test-artifacts/layout-editor/custom-${theme}.png)
      set_tests_properties(veyra_render_custom_editor_${theme} PROPERTIES
        LABELS "layout-editor" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
      lumora_test_needs(veyra_render_custom_editor_${theme} ${veyra_render_needs})
    endforeach()
  endif()
endif()
