# Global key and pointer events. Linux offers a desktop program neither a session-wide key tap nor
# global pointer monitors, so both sources are simulations that a simulated mode or a test feeds.
target_sources(lumora_platform_base PRIVATE
  sim/simulated_key_event_source.cpp
  sim/simulated_pointer_event_source.cpp
)
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE tests/input_sources_test.cpp)
endif()
