# Screen capture of whole displays: a simulation only (Linux offers no such service here).
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_screen_capture.cpp)
