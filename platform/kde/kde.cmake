# KDE Plasma on the process's session-bus connection, in libLumoraPlatform.so beside the bus: the
# hotkeys through KGlobalAccel, and other programs' windows and the glasses' host's window through a KWin script of ours, which is
# installed in the application folder (Contents/Resources/KWin/) and loaded into KWin at start.
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kglobalaccel_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kwin_host_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kwin_window_moves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kde_desktop.cpp)
target_link_libraries(lumora_platform PRIVATE ${CMAKE_DL_LIBS})
add_custom_command(TARGET lumora_platform POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMORA_RESOURCES_DIR}/KWin
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/lumora-window-moves.js
          ${LUMORA_RESOURCES_DIR}/KWin/lumora-window-moves.js)

# Against a real KDE compositor of each test's own (lumora/kwin_test_session.h): label kde, built only
# where KWin is installed (scripts/setup --kde), so a machine without it neither builds nor runs them.
find_program(LUMORA_KWIN_WAYLAND kwin_wayland)
if(LUMORA_BUILD_TESTS AND LUMORA_KWIN_WAYLAND)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(kwin_test_client ${CMAKE_CURRENT_LIST_DIR}/tests/kwin_test_client.cpp)
  target_link_libraries(kwin_test_client PRIVATE Qt6::Gui)
  lumora_warnings(kwin_test_client)
  set_target_properties(kwin_test_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  lumora_test(platform_kde_tests LABEL "kde"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/kde_session_test.cpp
    LIBS lumora_platform lumora_test_support
    ENV "LUMORA_KWIN_TEST_CLIENT=${CMAKE_BINARY_DIR}/tests/kwin_test_client"
    TIMEOUT 120)
  add_dependencies(platform_kde_tests kwin_test_client)

  # A user's pointer played through KWin's fake input (kwin_fake_input.h), where the protocol's
  # description and the Wayland client library are installed (scripts/setup --kde).
  find_program(LUMORA_WAYLAND_SCANNER wayland-scanner)
  find_file(LUMORA_FAKE_INPUT_XML fake-input.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)
  pkg_check_modules(LUMORA_WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
  if(LUMORA_WAYLAND_SCANNER AND LUMORA_FAKE_INPUT_XML AND LUMORA_WAYLAND_CLIENT_FOUND)
    set(fake_input_dir ${CMAKE_CURRENT_BINARY_DIR}/fake-input)
    add_custom_command(
      OUTPUT ${fake_input_dir}/fake-input-client-protocol.h ${fake_input_dir}/fake-input-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${fake_input_dir}
      COMMAND ${LUMORA_WAYLAND_SCANNER} client-header ${LUMORA_FAKE_INPUT_XML} ${fake_input_dir}/fake-input-client-protocol.h
      COMMAND ${LUMORA_WAYLAND_SCANNER} private-code ${LUMORA_FAKE_INPUT_XML} ${fake_input_dir}/fake-input-protocol.c
      DEPENDS ${LUMORA_FAKE_INPUT_XML})
    add_library(lumora_kwin_fake_input STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/kwin_fake_input.cpp
                ${fake_input_dir}/fake-input-protocol.c)
    target_include_directories(lumora_kwin_fake_input PRIVATE ${fake_input_dir}
                               PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tests)
    target_link_libraries(lumora_kwin_fake_input PUBLIC PkgConfig::LUMORA_WAYLAND_CLIENT)
    target_compile_definitions(lumora_kwin_fake_input INTERFACE LUMORA_KWIN_FAKE_INPUT=1)
    lumora_warnings(lumora_kwin_fake_input)
  endif()
endif()
