# The message bus with senders and well-known names: the process's one session-bus connection, and an
# in-process simulation.
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/common/message_bus.cpp)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/session_message_bus.cpp)
