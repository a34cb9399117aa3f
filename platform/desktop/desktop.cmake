# The desktop's services in three steps: the backends' facts, the one chooser (a pure function from the
# facts to one backend per service, in the base library, with the session-type lookup it reads) and the
# construction (desktop_steps.cpp: the owner of the shared connections; desktop_builders.cpp: the probes
# in their order and one table per service, backend -> the builder in that backend's folder), run by the
# opener, which installs what it built for the process, in libLumoraPlatform.so beside the backends.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/desktop_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_steps.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_builders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_desktop_hold.cpp)
# Other programs' windows as our extension or script in the window manager reports them (GNOME Shell,
# KWin): one table of them and one way from a report to the pointer monitors, beside the bus.
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reported_window_moves.cpp)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/desktop_choice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/reported_window_moves_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/desktop_steps_test.cpp)
endif()
