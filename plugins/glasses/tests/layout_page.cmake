# Tests of the Virtual Screen Setting page (label layout-page): its controller without widgets; with
# Qt its mode buttons, their pointing-hand hover and the page offscreen, and veyra-render's picture
# of it in each look.
lumora_test(veyra_layout_page_model_tests LABEL "layout-page"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_page_test.cpp
  LIBS veyra_model lumora_contract_test_support)

if(LUMORA_WITH_QT)
  lumora_test(veyra_layout_page_tests LABEL "layout-page" QT
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/layout_page_widget_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/pages_test_main.cpp
    LIBS veyra_pages lumora_contract_test_support Qt6::Test)
endif()
