# What every backend shares: the queues and the clock, the shared-file writer, the display registry's
# records and EDID facts, the desktop layout, the observers of notifications and user defaults, HID
# matching, the desktop's opener and its display settings program, and the address parser of HTTP.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delayed_tasks.cpp
  # The count of our work still running, which a program's end reads.
  ${CMAKE_CURRENT_LIST_DIR}/running_work.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_loop_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shared_file.cpp
  # The bounded reader of every stored JSON file.
  ${CMAKE_CURRENT_LIST_DIR}/stored_json.cpp
  # What the user is told of a stored file kept aside or not saved.
  ${CMAKE_CURRENT_LIST_DIR}/stored_file_notices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task_core.cpp
  # The application object's notifications within the process (screen parameter changes).
  ${CMAKE_CURRENT_LIST_DIR}/application_notifications.cpp
  # The on-screen level display of the brightness keys, which the application provides.
  ${CMAKE_CURRENT_LIST_DIR}/brightness_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_capabilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edid_facts.cpp
  # The one copy of a captured frame into the buffer a reader takes it from.
  ${CMAKE_CURRENT_LIST_DIR}/frame_pixels.cpp
  # A desktop's shared monitors with our own virtual displays beside them.
  ${CMAKE_CURRENT_LIST_DIR}/own_display_capture.cpp
  # The desktop's display settings program, started over the process runner.
  ${CMAKE_CURRENT_LIST_DIR}/display_settings_pane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hid_match.cpp
  # The glasses' host's main window where the desktop's window manager keeps it.
  ${CMAKE_CURRENT_LIST_DIR}/host_window_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/latin1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notification_observers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_defaults_observers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace.cpp
)
target_link_libraries(lumora_platform_base PUBLIC nlohmann_json::nlohmann_json)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/url_parts.cpp)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/dispatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/display_settings_pane_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_pixels_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/own_display_capture_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/host_window_manager_test.cpp)
endif()
