# Display registry: the online displays and their registry records with their I2C channels.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/common/edid_facts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/drm_display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_screens.cpp
)
target_link_libraries(lumora_platform_base PUBLIC nlohmann_json::nlohmann_json)
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/display_registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/simulated_screens_test.cpp)
endif()
