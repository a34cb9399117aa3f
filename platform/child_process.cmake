# Long-lived child processes with an exit notice (posix_spawn and a pidfd), and a scripted stand-in.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/linux/posix_process_spawner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/scripted_process_spawner.cpp)
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/process_spawner_test.cpp)
endif()
