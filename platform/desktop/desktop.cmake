# Which desktop session the process runs in, from its environment.
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp)
