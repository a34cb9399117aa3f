# The one chooser of the desktop's services: a pure function from the session's facts to one backend
# per service (in the base library, with the session-type lookup it reads), and the opener that opens
# what it chose over the X11, colord and simulated backends and installs it for the process, in
# libLumoraPlatform.so beside them.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/desktop_services.cpp)
# Other programs' windows as our extension or script in the window manager reports them (GNOME Shell,
# KWin): one table of them and one way from a report to the pointer monitors, beside the bus.
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reported_window_moves.cpp)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/desktop_choice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/reported_window_moves_test.cpp)
endif()
