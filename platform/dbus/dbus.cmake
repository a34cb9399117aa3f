# The buses over sd-bus (sdbus-c++), in libLumoraPlatform.so: the process's one session-bus connection
# with senders and well-known names, the cross-process notifications as signals on it, and the program's
# status-notifier item.
pkg_check_modules(SDBUSCPP REQUIRED IMPORTED_TARGET sdbus-c++)
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/session_message_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_bus_notification_center.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_notifier_item.cpp)
target_link_libraries(lumora_platform PUBLIC PkgConfig::SDBUSCPP)

# The bus tests get a session bus of their own from dbus-run-session; without it they skip.
if(LUMORA_BUILD_TESTS)
  find_program(DBUS_RUN_SESSION dbus-run-session)
  set(bus_wrapper "")
  if(DBUS_RUN_SESSION)
    set(bus_wrapper ${DBUS_RUN_SESSION} --)
  endif()
  add_executable(platform_notify_peer ${CMAKE_CURRENT_LIST_DIR}/tests/notify_peer.cpp)
  target_link_libraries(platform_notify_peer PRIVATE lumora_platform)
  lumora_warnings(platform_notify_peer)
  set_target_properties(platform_notify_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${LUMORA_TREE_RPATH}")
  lumora_test(platform_notify_tests LABEL platform notify
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/notification_center_test.cpp
    LIBS lumora_platform lumora_test_support
    ENV "LUMORA_NOTIFY_PEER=${CMAKE_BINARY_DIR}/tests/platform_notify_peer"
    WRAPPER ${bus_wrapper})
  add_dependencies(platform_notify_tests platform_notify_peer)
endif()
