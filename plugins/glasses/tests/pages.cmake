# Tests of the glasses' settings pages (label veyra-pages): their plain controllers, and with Qt the
# widgets offscreen.
lumora_test(veyra_pages_model_tests LABEL "veyra-pages"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/display_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/distance_controller_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ipd_adjustment_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/range_value_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rtf_to_html_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/veyra_preferences_test.cpp
  LIBS veyra_model lumora_contract_test_support)

lumora_fuzz(veyra_distance_reply_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/distance_reply_fuzz.cpp
  LIBS veyra_model
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/distance-reply)
lumora_fuzz(veyra_rtf_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtf_fuzz.cpp
  LIBS veyra_model
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtf)

if(LUMORA_WITH_QT)
  lumora_test(veyra_pages_tests LABEL "veyra-pages" QT
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/bundle_images_widget_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/display_pages_widget_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/help_pages_widget_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/pages_test_main.cpp
      ${CMAKE_CURRENT_LIST_DIR}/pages_widget_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/render_pictures_widget_test.cpp
    LIBS veyra_pages veyra_video lumora_contract_test_support Qt6::Test
    ENV LUMORA_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts/veyra-pages
        VEYRA_TUTORIAL_CLIPS=${VEYRA_TUTORIAL_CLIPS_DIR}
        LUMORA_VEYRA_RESOURCES=${LUMORA_FRAMEWORKS_DIR}/VeyraUserInterfacePlugin.framework/Resources
        VEYRA_RENDER=$<TARGET_FILE:veyra-render>
    NEEDS VeyraUserInterfacePlugin veyra_tutorial_clips)
  # The packaged bundle's images, drawn at build time, and the review tool whose pictures are checked.
  if(TARGET veyra_pages_tests)
    add_dependencies(veyra_pages_tests veyra_sidebar_artwork veyra_layout_artwork veyra_page_artwork veyra-render)
  endif()

  if(LUMORA_BUILD_TESTS)
    # The application's tutorial page with Qt Multimedia's back-end made unavailable.
    add_test(NAME veyra_tutorial_without_media_backend
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tutorial_without_media_backend.sh
              ${CMAKE_BINARY_DIR}/test-data/veyra_tutorial_without_media_backend $<TARGET_FILE:lumora-center>
              ${LUMORA_RESOURCES_DIR}/SimulatedMonitors/more/K7.json
              ${CMAKE_BINARY_DIR}/test-artifacts/veyra-pages/tutorial-without-media-backend.png)
    set_tests_properties(veyra_tutorial_without_media_backend PROPERTIES LABELS "veyra-pages" TIMEOUT 120)
    lumora_test_needs(veyra_tutorial_without_media_backend LUMORA_APP_FOLDER)

    foreach(view display-settings system-settings)
      foreach(theme velmorTheme qorTheme standardTheme)
        add_test(NAME veyra_render_${view}_${theme}
          COMMAND veyra-render --view ${view} --theme ${theme}
                  --out ${CMAKE_BINARY_DIR}/test-artifacts/veyra-pages/${view}-${theme}.png)
        set_tests_properties(veyra_render_${view}_${theme} PROPERTIES
          LABELS "veyra-pages" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" PASS_REGULAR_EXPRESSION " 1040x788")
        lumora_test_needs(veyra_render_${view}_${theme} ${veyra_render_needs})
      endforeach()
    endforeach()
  endif()
endif()
