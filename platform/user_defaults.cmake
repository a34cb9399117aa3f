# User defaults: typed settings in a JSON file under the config folder, and an in-memory stand-in.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/user_defaults_observers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/user_defaults_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/memory_user_defaults.cpp)
target_link_libraries(lumora_platform_base PUBLIC nlohmann_json::nlohmann_json)
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/user_defaults_test.cpp)
endif()
