# Virtual displays: a simulation only (DESIGN.md section 4).
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_virtual_displays.cpp)
