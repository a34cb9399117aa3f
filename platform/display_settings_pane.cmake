# The desktop's display settings program, started over the process runner.
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/common/display_settings_pane.cpp)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/display_settings_pane_test.cpp)
endif()
