# GNOME's display configuration (org.gnome.Mutter.DisplayConfig): the planner of its logical monitors,
# plain C++ in the base library, and its client on the process's session-bus connection (the monitors'
# places, mirroring and rotation) in libLumoraPlatform.so beside the bus; its screen casts
# (org.gnome.Mutter.ScreenCast) for capture and virtual monitors, read through the PipeWire module. GNOME's custom keyboard
# shortcuts through GSettings (GIO, which Qt's GLib already brings along), there too.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mutter_monitors_plan.cpp)
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mutter_display_configuration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mutter_dbus_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mutter_screen_cast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mutter_host_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gnome_custom_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gnome_shell_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gnome_desktop.cpp)
target_link_libraries(lumora_platform PRIVATE PkgConfig::GIO)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/mutter_monitors_plan_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mutter_display_configuration_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/gnome_custom_shortcuts_test.cpp)
  target_link_libraries(platform_tests PRIVATE PkgConfig::GIO)
endif()

# Against a real GNOME compositor of each test's own: mutter --headless with two virtual monitors on a
# session bus of the test's own (lumora/mutter_test_session.h), results read back through
# GetCurrentState.
lumora_test(platform_wayland_tests LABEL "wayland"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mutter_wayland_test.cpp
  LIBS lumora_platform lumora_test_support
  TIMEOUT 90)

# A Wayland client of the tests that paints one colour full-screen on each named output, for
# pictures of the compositor to be compared with.
if(LUMORA_BUILD_TESTS AND LUMORA_WITH_QT)
  add_executable(wayland_test_painter ${CMAKE_CURRENT_LIST_DIR}/tests/wayland_test_painter.cpp)
  target_link_libraries(wayland_test_painter PRIVATE Qt6::Gui)
  lumora_warnings(wayland_test_painter)
  set_target_properties(wayland_test_painter PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()

# Our GNOME Shell extension, which follows and places other programs' windows for us on GNOME on
# Wayland: copied into the application folder (Contents/Resources/GnomeShell/) for the tests, and
# installed where GNOME Shell looks for the system's extensions.
set(LUMORA_SHELL_EXTENSION_UUID lumora-center@kavo.com)
set(LUMORA_SHELL_EXTENSION_DIR ${LUMORA_RESOURCES_DIR}/GnomeShell/${LUMORA_SHELL_EXTENSION_UUID})
set(lumora_shell_extension_files metadata.json extension.js)
set(lumora_shell_extension_copies)
foreach(file IN LISTS lumora_shell_extension_files)
  add_custom_command(OUTPUT ${LUMORA_SHELL_EXTENSION_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMORA_SHELL_EXTENSION_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/shell-extension/${file}
            ${LUMORA_SHELL_EXTENSION_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/shell-extension/${file})
  list(APPEND lumora_shell_extension_copies ${LUMORA_SHELL_EXTENSION_DIR}/${file})
endforeach()
add_custom_target(lumora_shell_extension ALL DEPENDS ${lumora_shell_extension_copies})
add_dependencies(lumora_platform lumora_shell_extension)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/shell-extension/metadata.json
              ${CMAKE_CURRENT_LIST_DIR}/shell-extension/extension.js
        DESTINATION share/gnome-shell/extensions/${LUMORA_SHELL_EXTENSION_UUID})

# Our extension in a real GNOME Shell of each test's own (lumora/gnome_shell_test_session.h), with
# another program's window of the tests' own; only where GNOME Shell is installed (scripts/setup).
find_program(LUMORA_GNOME_SHELL gnome-shell)
if(LUMORA_BUILD_TESTS AND LUMORA_WITH_QT AND LUMORA_GNOME_SHELL)
  add_executable(shell_test_window ${CMAKE_CURRENT_LIST_DIR}/tests/shell_test_window.cpp)
  target_link_libraries(shell_test_window PRIVATE Qt6::Gui)
  lumora_warnings(shell_test_window)
  set_target_properties(shell_test_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  lumora_test(platform_gnome_shell_tests LABEL "wayland"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/gnome_shell_wayland_test.cpp
    LIBS lumora_platform lumora_test_support
    ENV "LUMORA_SHELL_TEST_WINDOW=${CMAKE_BINARY_DIR}/tests/shell_test_window"
        "LUMORA_SHELL_EXTENSION=${LUMORA_SHELL_EXTENSION_DIR}"
    TIMEOUT 300)
  add_dependencies(platform_gnome_shell_tests shell_test_window)
endif()
