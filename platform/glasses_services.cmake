# Services the glasses plug-in needs of the system: mirroring through the display configuration,
# colour profiles of displays and the screens' wake-up (simulations; the wake-up also from the login
# manager on the system bus).
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sim/display_configuration_sim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/color_profiles_sim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sim/system_events_sim.cpp)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/login_manager_events.cpp)
# Colour profiles through colord on the system bus, which the application installs in a desktop session.
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/colord_color_profiles.cpp)
