# The I2C channel of a display: the real /dev/i2c-N buses and the simulated DDC/CI monitor.
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/common/latin1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/linux_i2c.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_monitor.cpp
)
target_link_libraries(lumora_platform_base PUBLIC nlohmann_json::nlohmann_json)

lumora_test(platform_i2c_tests LABEL "ddc"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/linux_i2c_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/simulated_monitor_test.cpp
  LIBS lumora_platform)
if(TARGET platform_i2c_tests)
  target_compile_definitions(platform_i2c_tests PRIVATE
    LUMORA_SIMULATED_MONITORS_DIR="${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors")
endif()
