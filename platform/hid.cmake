# HID devices: matching by vendor and product id, hot-plug, input, output and feature reports. The
# real backend reads /dev/hidraw* found through libudev; the simulation scripts devices in memory.
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
target_sources(lumora_platform_base PRIVATE
  common/hid_match.cpp
  linux/hidraw_service.cpp
  sim/simulated_hid_service.cpp
)
target_link_libraries(lumora_platform_base PUBLIC PkgConfig::LIBUDEV)
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE tests/hid_service_test.cpp)
endif()
