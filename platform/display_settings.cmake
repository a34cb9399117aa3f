# The HDR preference and rotation of displays: the simulation here; an X11 session has RandR's
# (display.cmake: x11_randr_configuration.cpp, which reports no HDR modes).
target_sources(lumora_platform_base PRIVATE sim/display_settings_sim.cpp)
