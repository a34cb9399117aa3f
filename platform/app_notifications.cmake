# The application object's notifications within the process (screen parameter changes).
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/common/application_notifications.cpp)
