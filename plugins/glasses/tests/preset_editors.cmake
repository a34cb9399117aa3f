# Tests of the preset, game and system-managed editors of the Virtual Screen Setting page (label
# layout-page): their controllers without widgets; with Qt the editors offscreen.
lumora_test(veyra_preset_editor_model_tests LABEL "layout-page"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/preset_editors_test.cpp
  LIBS veyra_model lumora_contract_test_support)

if(LUMORA_WITH_QT)
  lumora_test(veyra_preset_editor_tests LABEL "layout-page" QT
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/preset_editors_widget_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/pages_test_main.cpp
    LIBS veyra_pages lumora_contract_test_support Qt6::Test)
endif()
