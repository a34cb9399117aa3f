# Fixtures the backends' tests share (and the other modules' tests with them): the header-only
# support under support/ (the HTTPS test server, test key material, the X server and colord test
# buses), the emulated kernel devices, and the fuzz targets of the platform's parsers of outside input.
if(LUMORA_BUILD_TESTS)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(lumora_test_support INTERFACE)
  target_include_directories(lumora_test_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(lumora_test_support INTERFACE PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto)
endif()

# Emulated kernel devices for the tests of the real Linux backends: a library loaded with LD_PRELOAD
# that answers /dev/i2c-N, /dev/hidrawN and the sysfs they walk from a fake tree, and the
# emulated-machine program that writes the tree and runs a program on it. A test fixture only:
# nothing of the product links or loads it. Not under the sanitizers, whose runtime must come first.
if(LUMORA_BUILD_TESTS AND NOT LUMORA_SANITIZE)
  add_library(lumora_emulated_machine STATIC ${CMAKE_CURRENT_LIST_DIR}/emulated/emulated_machine.cpp)
  set_target_properties(lumora_emulated_machine PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(lumora_emulated_machine PUBLIC ${CMAKE_CURRENT_LIST_DIR}/emulated)
  target_link_libraries(lumora_emulated_machine PUBLIC lumora_platform)
  lumora_warnings(lumora_emulated_machine)

  add_library(lumora_emulated_devices SHARED ${CMAKE_CURRENT_LIST_DIR}/emulated/emulated_devices.cpp)
  target_link_libraries(lumora_emulated_devices PRIVATE lumora_emulated_machine ${CMAKE_DL_LIBS})
  # The interposed calls must be the C library's own, not the fortified variants.
  target_compile_options(lumora_emulated_devices PRIVATE -U_FORTIFY_SOURCE -Wshadow)
  lumora_warnings(lumora_emulated_devices)
  # Only the interposed C library calls and the control functions are exported.
  set_target_properties(lumora_emulated_devices PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    OUTPUT_NAME LumoraEmulatedDevices
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${LUMORA_TREE_RPATH}")

  # The C library alone: it opens the emulation library to write a tree (see its source).
  add_executable(emulated-machine ${CMAKE_CURRENT_LIST_DIR}/emulated/emulated_machine_tool.cpp)
  target_link_libraries(emulated-machine PRIVATE ${CMAKE_DL_LIBS})
  target_link_options(emulated-machine PRIVATE -Wl,--as-needed)
  target_compile_definitions(emulated-machine PRIVATE
    LUMORA_EMULATED_DEVICES_LIBRARY="$<TARGET_FILE:lumora_emulated_devices>")
  add_dependencies(emulated-machine lumora_emulated_devices)
  lumora_warnings(emulated-machine)
  # No run path: the library it opens brings its own.
  set_target_properties(emulated-machine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()

# Fuzz targets of the platform's parsers of outside input, each over its seed corpus in fuzz/corpus.
set(platform_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/fuzz)
foreach(name edid monitor_definition monitor_request screen_set user_defaults)
  lumora_fuzz(platform_${name}_fuzz SOURCES ${platform_fuzz_dir}/${name}_fuzz.cpp LIBS lumora_platform
    CORPUS ${platform_fuzz_dir}/corpus/${name})
endforeach()
