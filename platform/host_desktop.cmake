# The desktop of the glasses' host application (screens, pointer, its main window): a simulation only.
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_host_desktop.cpp)
