# Moving other applications' windows and the session's screens: simulation only on Linux.
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_window_control.cpp)
