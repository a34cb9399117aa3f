# The HDR preference and rotation of displays: simulation only (Linux rotation may later go through
# XRandR).
target_sources(lumora_platform_base PRIVATE sim/display_settings_sim.cpp)
