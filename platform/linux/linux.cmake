# The kernel's and the system's services: paths and the system log, serial queues, child processes
# (posix_spawn and a pidfd), the dynamic loader, user defaults in a JSON file, DRM connectors in
# /sys/class/drm, /dev/i2c-N, hidraw through libudev; in libLumoraPlatform.so those that need the
# buses or the heavy libraries: the login manager's wake-up, colord's colour profiles, and the
# cryptography and HTTPS in modules opened on first use.
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
target_sources(lumora_platform_base PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syslog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_process_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_process_spawner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dynamic_loader_dl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_defaults_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drm_display_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux_i2c.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hidraw_service.cpp
)
target_link_libraries(lumora_platform_base PUBLIC ${CMAKE_DL_LIBS} PkgConfig::LIBUDEV)
target_sources(lumora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/login_manager_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colord_color_profiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto_module_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_module_client.cpp)

# AES-CBC, SHA-256 and base64 over OpenSSL, Ed25519 signatures over OpenSSL and libsodium's group
# operations. Stateless, so the SDK's static core for the command-line tools carries a copy of its own
# besides the one in libLumoraCrypto.so.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
add_library(lumora_platform_crypto OBJECT ${CMAKE_CURRENT_LIST_DIR}/crypto_openssl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ed25519_verify.cpp)
target_include_directories(lumora_platform_crypto PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(lumora_platform_crypto PUBLIC OpenSSL::Crypto PkgConfig::SODIUM)
lumora_warnings(lumora_platform_crypto)

# In libLumoraPlatform.so the same functions forward to a module of their own, libLumoraCrypto.so
# beside it, opened on the first call: libcrypto is linked to bind its four thousand symbols at once,
# which a start that shows the window before it logs anything need not wait for.
add_library(lumora_crypto_module MODULE ${CMAKE_CURRENT_LIST_DIR}/crypto_module.cpp
  $<TARGET_OBJECTS:lumora_platform_crypto>)
target_include_directories(lumora_crypto_module PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(lumora_crypto_module PRIVATE OpenSSL::Crypto PkgConfig::SODIUM)
target_link_options(lumora_crypto_module PRIVATE -Wl,-Bsymbolic)
lumora_warnings(lumora_crypto_module)
set_target_properties(lumora_crypto_module PROPERTIES
  OUTPUT_NAME LumoraCrypto LIBRARY_OUTPUT_DIRECTORY ${LUMORA_PLATFORM_FRAMEWORK_DIR})
add_dependencies(lumora_platform lumora_crypto_module)
install(TARGETS lumora_crypto_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk EXCLUDE_FROM_ALL)

# The HTTPS client over libcurl. libcurl brings two dozen libraries (TLS, Kerberos, LDAP, SSH, ...),
# so it sits in a module of its own beside the platform library, which opens it on the first transfer.
find_package(CURL REQUIRED)
add_library(lumora_http_curl MODULE ${CMAKE_CURRENT_LIST_DIR}/curl_http_client.cpp)
target_include_directories(lumora_http_curl PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(lumora_http_curl PRIVATE CURL::libcurl OpenSSL::Crypto)
lumora_warnings(lumora_http_curl)
lumora_hidden_exports(lumora_http_curl)
set_target_properties(lumora_http_curl PROPERTIES
  OUTPUT_NAME LumoraHttpCurl LIBRARY_OUTPUT_DIRECTORY ${LUMORA_PLATFORM_FRAMEWORK_DIR})
# Whatever links the platform library finds the module built.
add_dependencies(lumora_platform lumora_http_curl)
install(TARGETS lumora_http_curl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk EXCLUDE_FROM_ALL)

if(LUMORA_BUILD_TESTS)
  add_executable(platform_exit_probe ${CMAKE_CURRENT_LIST_DIR}/tests/exit_while_working.cpp)
  target_link_libraries(platform_exit_probe PRIVATE lumora_platform)
  lumora_warnings(platform_exit_probe)
  set_target_properties(platform_exit_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${LUMORA_TREE_RPATH}")
endif()
if(TARGET platform_tests)
  add_dependencies(platform_tests platform_exit_probe)
  target_sources(platform_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/crypto_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/process_spawner_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/process_runner_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/display_registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/hid_service_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/user_defaults_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/http_client_test.cpp)
  target_link_libraries(platform_tests PRIVATE lumora_test_support)
endif()

lumora_test(platform_i2c_tests LABEL "ddc"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/linux_i2c_test.cpp
  LIBS lumora_platform)
if(TARGET platform_i2c_tests)
  target_compile_definitions(platform_i2c_tests PRIVATE
    LUMORA_SIMULATED_MONITORS_DIR="${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors")
endif()

if(TARGET emulated-machine)
  # Under emulated-machine, so the emulation is in the test process from its first call on.
  lumora_test(platform_emulated_tests LABEL "emulated"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/emulated_backends_test.cpp
    LIBS lumora_platform lumora_emulated_machine
    WRAPPER $<TARGET_FILE:emulated-machine> run ${CMAKE_BINARY_DIR}/test-data/platform_emulated_tests/machine
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/emulated/machines/desk.json)
  add_dependencies(platform_emulated_tests emulated-machine)
endif()
