# The in-memory simulations of every service (tests, --simulate, and the sessions without a real
# counterpart), in the base library.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/manual_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_system_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_user_defaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scripted_process_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scripted_process_spawner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_hid_service.cpp
  # The session's keys, brightness keys (with the tap's trust check, which Linux has not for a
  # desktop program), pointer and other programs' windows.
  ${CMAKE_CURRENT_LIST_DIR}/simulated_key_event_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_media_key_tap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_pointer_event_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_window_control.cpp
  # The desktop's own keyboard shortcuts, which run a command of ours.
  ${CMAKE_CURRENT_LIST_DIR}/simulated_desktop_shortcuts.cpp
  # The displays' HDR preference and rotation, mirroring, colour profiles and the screens' wake-up.
  ${CMAKE_CURRENT_LIST_DIR}/display_settings_sim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_configuration_sim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/color_profiles_sim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_events_sim.cpp
  # Capture, the glasses' host desktop and virtual displays.
  ${CMAKE_CURRENT_LIST_DIR}/simulated_screen_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_host_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulated_virtual_displays.cpp
)
target_link_libraries(lumora_platform_base PUBLIC nlohmann_json::nlohmann_json)

# The simulation's and the stand-ins' builders of the desktop's services, beside the opener.
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim_desktop.cpp)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/simulated_screens_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/input_sources_test.cpp)
endif()
if(TARGET platform_i2c_tests)
  target_sources(platform_i2c_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/simulated_monitor_test.cpp)
endif()
