# Moving other applications' windows and the session's screens. The simulation lives in the base
# library (tests, --simulate, sessions without a counterpart); an X11 session has the window manager's
# (EWMH over the shared XCB connection of input.cmake) in libLumoraPlatform.so.
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_window_control.cpp)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/x11_window_control.cpp)
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/x11_window_geometry_test.cpp)
endif()

# A small X client of the tests' own: another program's window, with the hints a test asks for.
if(LUMORA_BUILD_TESTS)
  add_executable(x_test_client tests/x_test_client.cpp)
  target_link_libraries(x_test_client PRIVATE PkgConfig::XCB)
  lumora_warnings(x_test_client)
  set_target_properties(x_test_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
if(TARGET platform_desktop_tests)
  target_sources(platform_desktop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/x11_window_control_test.cpp)
  target_compile_definitions(platform_desktop_tests PRIVATE LUMORA_X_TEST_CLIENT="$<TARGET_FILE:x_test_client>")
  add_dependencies(platform_desktop_tests x_test_client)
endif()
