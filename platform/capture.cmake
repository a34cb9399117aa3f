# Screen capture of whole displays. The simulation lives in the base library (tests, --simulate); an
# X11 session reads each display's rectangle of the root window over XCB with MIT-SHM (or GetImage), in
# libLumoraPlatform.so beside the other X11 services, over the shared connection helper.
target_sources(lumora_platform_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sim/simulated_screen_capture.cpp)
pkg_check_modules(XCB_SHM REQUIRED IMPORTED_TARGET xcb-shm)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/x11_screen_capture.cpp)
target_link_libraries(lumora_platform PUBLIC PkgConfig::XCB_SHM)
