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
    LIBS veyra_pages lumora_contract_test_support Qt6::Test
    ENV LUMORA_VEYRA_RESOURCES=${LUMORA_FRAMEWORKS_DIR}/VeyraUserInterfacePlugin.framework/Resources
        VEYRA_LAYOUT_PAGE_PROGRAM=$<TARGET_FILE:veyra-layout-page-program>
    NEEDS VeyraUserInterfacePlugin veyra_layout_artwork)
  # The page in a program of its own, which the tests end with SIGTERM while an alert is open.
  if(TARGET veyra_layout_page_tests)
    add_executable(veyra-layout-page-program ${CMAKE_CURRENT_LIST_DIR}/layout_page_program.cpp)
    target_link_libraries(veyra-layout-page-program PRIVATE veyra_pages)
    lumora_warnings(veyra-layout-page-program)
    set_target_properties(veyra-layout-page-program PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      BUILD_RPATH "${LUMORA_TREE_RPATH}")
  endif()
  if(TARGET veyra_layout_page_tests)
    add_dependencies(veyra_layout_page_tests veyra_layout_artwork veyra-layout-page-program)
  endif()

  if(LUMORA_BUILD_TESTS)
    foreach(theme standardTheme velmorTheme qorTheme)
      add_test(NAME veyra_render_layout_page_${theme}
        COMMAND veyra-render --view layout-page --theme ${theme}
                --out ${CMAKE_BINARY_DIR}/test-artifacts/layout-page/page-${theme}.png)
      set_tests_properties(veyra_render_layout_page_${theme} PROPERTIES
        LABELS "layout-page" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" PASS_REGULAR_EXPRESSION " 1040x788")
      lumora_test_needs(veyra_render_layout_page_${theme} ${veyra_render_needs})
    endforeach()
  endif()
endif()
