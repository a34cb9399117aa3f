# KDE Plasma on the process's session-bus connection, in libLumoraPlatform.so beside the bus: the
# hotkeys through KGlobalAccel, and other programs' windows and the glasses' host's window through a KWin script of ours, which is
# installed in the application folder (Contents/Resources/KWin/) and loaded into KWin at start.
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kglobalaccel_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kwin_host_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kwin_window_moves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kde_output_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kwin_casts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kde_desktop.cpp)
target_link_libraries(lumora_platform PRIVATE ${CMAKE_DL_LIBS})

# KWin's Wayland protocols, from their descriptions (plasma-wayland-protocols) through wayland-scanner
# (libwayland-bin): the output devices and their management. A build without them answers that it
# cannot reach KDE's outputs.
find_program(LUMORA_WAYLAND_SCANNER wayland-scanner)
pkg_check_modules(LUMORA_WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
set(LUMORA_KDE_PROTOCOLS_DIR /usr/share/plasma-wayland-protocols)
set(LUMORA_KDE_PROTOCOLS_BINARY_DIR ${CMAKE_BINARY_DIR}/kde-protocols)
# Generates the client header and code of protocol `name` (kde-output-device-v2.xml and so on); true in
# `found` when its description is installed.
function(lumora_kde_protocol name found)
  set(xml ${LUMORA_KDE_PROTOCOLS_DIR}/${name}.xml)
  if(NOT LUMORA_WAYLAND_SCANNER OR NOT EXISTS ${xml})
    set(${found} FALSE PARENT_SCOPE)
    return()
  endif()
  set(out ${LUMORA_KDE_PROTOCOLS_BINARY_DIR})
  add_custom_command(
    OUTPUT ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${LUMORA_WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client-protocol.h
    COMMAND ${LUMORA_WAYLAND_SCANNER} private-code ${xml} ${out}/${name}-protocol.c
    DEPENDS ${xml})
  set(${found} TRUE PARENT_SCOPE)
endfunction()
lumora_kde_protocol(kde-output-device-v2 have_output_device)
lumora_kde_protocol(kde-output-management-v2 have_output_management)
# KWin's primary output: the first of its output order, or (older KWin) the one it names.
lumora_kde_protocol(kde-output-order-v1 have_output_order)
lumora_kde_protocol(kde-primary-output-v1 have_primary_output)
if(have_output_device AND have_output_management AND have_output_order AND have_primary_output AND
   LUMORA_WAYLAND_CLIENT_FOUND)
  add_library(lumora_kde_protocols OBJECT
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/kde-output-device-v2-protocol.c
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/kde-output-management-v2-protocol.c
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/kde-output-order-v1-protocol.c
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/kde-primary-output-v1-protocol.c)
  set_target_properties(lumora_kde_protocols PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
  target_link_libraries(lumora_kde_protocols PRIVATE PkgConfig::LUMORA_WAYLAND_CLIENT)
  target_sources(lumora_platform PRIVATE $<TARGET_OBJECTS:lumora_kde_protocols>
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/kde-output-device-v2-client-protocol.h
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/kde-output-management-v2-client-protocol.h
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/kde-output-order-v1-client-protocol.h
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/kde-primary-output-v1-client-protocol.h)
  target_include_directories(lumora_platform PRIVATE ${LUMORA_KDE_PROTOCOLS_BINARY_DIR})
  target_link_libraries(lumora_platform PRIVATE PkgConfig::LUMORA_WAYLAND_CLIENT)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/kde_output_devices.cpp PROPERTIES
    COMPILE_DEFINITIONS LUMORA_KDE_OUTPUT_PROTOCOLS=1)
endif()

# lumora-kwin-helper: the pointer and the screen casts, which KWin offers only to a program its desktop
# entry names (packaging installs the entry); beside our KWin script in Contents/Resources/KWin/.
lumora_kde_protocol(fake-input have_fake_input)
lumora_kde_protocol(zkde-screencast-unstable-v1 have_screencast)
if(have_fake_input AND have_screencast AND LUMORA_WAYLAND_CLIENT_FOUND)
  add_executable(lumora-kwin-helper ${CMAKE_CURRENT_LIST_DIR}/lumora_kwin_helper.cpp
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/fake-input-protocol.c
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/zkde-screencast-unstable-v1-protocol.c
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/fake-input-client-protocol.h
    ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/zkde-screencast-unstable-v1-client-protocol.h)
  target_include_directories(lumora-kwin-helper PRIVATE ${LUMORA_KDE_PROTOCOLS_BINARY_DIR})
  target_link_libraries(lumora-kwin-helper PRIVATE PkgConfig::LUMORA_WAYLAND_CLIENT)
  lumora_warnings(lumora-kwin-helper)
  set_target_properties(lumora-kwin-helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LUMORA_RESOURCES_DIR}/KWin)
  add_dependencies(lumora_platform lumora-kwin-helper)
  # KWin offers those protocols to the program a desktop entry names with its installed path; the entry
  # shows in no menu.
  install(CODE [[
    set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/com.kavo.LumoraCenter.KWinHelper.desktop")
    message(STATUS "Installing: ${entry}")
    file(WRITE "${entry}" "[Desktop Entry]\nType=Application\nName=Lumora Center KWin helper\n"
         "Comment=Moves the pointer and casts the screens for the glasses\n"
         "Exec=${CMAKE_INSTALL_PREFIX}/lib/lumora-center/LumoraCenter.app/Contents/Resources/KWin/lumora-kwin-helper\n"
         "NoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,zkde_screencast_unstable_v1\n")
  ]])
endif()
# A copy that follows its source: a step after the library's link ran only when the library changed.
add_custom_command(OUTPUT ${LUMORA_RESOURCES_DIR}/KWin/lumora-window-moves.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMORA_RESOURCES_DIR}/KWin
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/lumora-window-moves.js
          ${LUMORA_RESOURCES_DIR}/KWin/lumora-window-moves.js
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lumora-window-moves.js)
add_custom_target(lumora_kwin_window_moves_script DEPENDS ${LUMORA_RESOURCES_DIR}/KWin/lumora-window-moves.js)
add_dependencies(lumora_platform lumora_kwin_window_moves_script)

# Against a real KDE compositor of each test's own (lumora/kwin_test_session.h): label kde, built only
# where KWin is installed (scripts/setup --kde), so a machine without it neither builds nor runs them.
find_program(LUMORA_KWIN_WAYLAND kwin_wayland)
if(LUMORA_BUILD_TESTS AND LUMORA_KWIN_WAYLAND)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(kwin_test_client ${CMAKE_CURRENT_LIST_DIR}/tests/kwin_test_client.cpp)
  target_link_libraries(kwin_test_client PRIVATE Qt6::Gui)
  lumora_warnings(kwin_test_client)
  set_target_properties(kwin_test_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Another program's window, a Qt client of the compositor: under ThreadSanitizer its runtime judged
  # Qt's D-Bus thread inside the uninstrumented libdbus and ended the client before its window came.
  if(LUMORA_SANITIZE AND LUMORA_SANITIZER STREQUAL "thread")
    target_compile_options(kwin_test_client PRIVATE -fno-sanitize=thread)
    target_link_options(kwin_test_client PRIVATE -fno-sanitize=thread)
  endif()
  set(kde_test_sources ${CMAKE_CURRENT_LIST_DIR}/tests/kde_session_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/kde_outputs_test.cpp)
  set(kde_test_env "LUMORA_KWIN_TEST_CLIENT=${CMAKE_BINARY_DIR}/tests/kwin_test_client")
  if(TARGET lumora-kwin-helper)
    list(APPEND kde_test_sources ${CMAKE_CURRENT_LIST_DIR}/tests/kwin_casts_test.cpp)
    list(APPEND kde_test_env "LUMORA_KWIN_HELPER=$<TARGET_FILE:lumora-kwin-helper>")
  endif()
  # ThreadSanitizer makes the tests' programs several times slower, and their waits grow with it
  # (kwin_test_session.h).
  set(kde_test_timeout 180)
  if(LUMORA_SANITIZE AND LUMORA_SANITIZER STREQUAL "thread")
    set(kde_test_timeout 720)
  endif()
  lumora_test(platform_kde_tests LABEL "kde"
    SOURCES ${kde_test_sources}
    LIBS lumora_platform lumora_test_support
    ENV ${kde_test_env}
    TIMEOUT ${kde_test_timeout})
  add_dependencies(platform_kde_tests kwin_test_client)

  # A user's pointer played through KWin's fake input (kwin_fake_input.h), where the protocol's
  # description and the Wayland client library are installed.
  if(have_fake_input AND LUMORA_WAYLAND_CLIENT_FOUND)
    add_library(lumora_kwin_fake_input STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/kwin_fake_input.cpp
                ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/fake-input-protocol.c
                ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}/fake-input-client-protocol.h)
    target_include_directories(lumora_kwin_fake_input PRIVATE ${LUMORA_KDE_PROTOCOLS_BINARY_DIR}
                               PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tests)
    target_link_libraries(lumora_kwin_fake_input PUBLIC PkgConfig::LUMORA_WAYLAND_CLIENT)
    target_compile_definitions(lumora_kwin_fake_input INTERFACE LUMORA_KWIN_FAKE_INPUT=1)
    lumora_warnings(lumora_kwin_fake_input)
  endif()
endif()
