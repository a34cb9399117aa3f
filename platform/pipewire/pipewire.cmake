# Screen casts' frames over PipeWire: the stream reader in a module of its own beside the platform
# library (libLumoraPipeWire.so), which the platform library opens on the first stream, so that a
# program that never captures (lumora-ddc, the tests of everything else) loads no libpipewire.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET GLOBAL libpipewire-0.3)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pipewire_stream_client.cpp)

add_library(lumora_pipewire_module MODULE ${CMAKE_CURRENT_LIST_DIR}/pipewire_stream_module.cpp)
target_include_directories(lumora_pipewire_module PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(lumora_pipewire_module PRIVATE PkgConfig::PIPEWIRE)
lumora_warnings(lumora_pipewire_module)
lumora_hidden_exports(lumora_pipewire_module)
# SPA's headers are inline C whose structure literals leave fields out.
target_compile_options(lumora_pipewire_module PRIVATE -Wno-missing-field-initializers)
set_target_properties(lumora_pipewire_module PROPERTIES
  OUTPUT_NAME LumoraPipeWire LIBRARY_OUTPUT_DIRECTORY ${LUMORA_PLATFORM_FRAMEWORK_DIR})
add_dependencies(lumora_platform lumora_pipewire_module)
install(TARGETS lumora_pipewire_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk EXCLUDE_FROM_ALL)

# Against a PipeWire daemon and its session manager of each test's own (lumora/pipewire_test_daemon.h),
# with source nodes the test makes through libpipewire itself.
lumora_test(platform_pipewire_tests LABEL "wayland"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/pipewire_stream_test.cpp
  LIBS lumora_platform lumora_test_support PkgConfig::PIPEWIRE
  WRAPPER dbus-run-session --
  TIMEOUT 60)
if(TARGET platform_pipewire_tests)
  target_compile_options(platform_pipewire_tests PRIVATE -Wno-missing-field-initializers)
endif()
