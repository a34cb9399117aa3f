# Child processes (posix_spawn, and a scripted stand-in) and the desktop's opener on top of them.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/workspace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/posix_process_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/scripted_process_runner.cpp)

if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/process_runner_test.cpp)
endif()
