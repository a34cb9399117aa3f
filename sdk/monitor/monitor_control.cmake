lumora_test(sdk_monitor_tests LABEL "monitor"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/capability_cache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/display_binding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/display_listing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/display_manager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/monitor_c_api_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/simulated_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vcp_api_test.cpp
  LIBS LumoraCenter-SDK lumora_contract_test_support lumora_test_support)
if(TARGET sdk_monitor_tests)
  target_include_directories(sdk_monitor_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(sdk_monitor_tests PRIVATE
    LUMORA_SIMULATED_MONITORS_DIR="${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors")
endif()

# A C client of the public C header, run under valgrind when it is installed: listing and freeing the
# monitor array must neither leak nor touch memory it does not own.
if(LUMORA_BUILD_TESTS)
  add_executable(monitor_c_client_test ${CMAKE_CURRENT_LIST_DIR}/tests/monitor_c_client.c)
  target_link_libraries(monitor_c_client_test PRIVATE LumoraCenter-SDK)
  lumora_warnings(monitor_c_client_test)
  if(LUMORA_C_PROGRAM_LINKER)
    set_target_properties(monitor_c_client_test PROPERTIES LINKER_LANGUAGE ${LUMORA_C_PROGRAM_LINKER})
  endif()
  set_target_properties(monitor_c_client_test PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${LUMORA_TREE_RPATH}")
  set(client_args ${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors)
  find_program(VALGRIND_PROGRAM valgrind)
  if(VALGRIND_PROGRAM)
    add_test(NAME monitor_c_client_valgrind
      COMMAND ${VALGRIND_PROGRAM} --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect
              --error-exitcode=9 $<TARGET_FILE:monitor_c_client_test> ${client_args})
  else()
    add_test(NAME monitor_c_client_valgrind COMMAND monitor_c_client_test ${client_args})
  endif()
  set_tests_properties(monitor_c_client_valgrind PROPERTIES LABELS "monitor;valgrind" TIMEOUT 300
    ENVIRONMENT "LUMORA_DATA_DIR=${CMAKE_BINARY_DIR}/test-data/monitor_c_client")
  lumora_test_needs(monitor_c_client_valgrind monitor_c_client_test)
endif()

if(LUMORA_BUILD_TESTS)
  add_test(NAME sdk_c_exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:LumoraCenter-SDK>
            -DHEADER=${CMAKE_CURRENT_LIST_DIR}/include/lumora/monitor/monitor_c_api.h
            -P ${CMAKE_CURRENT_LIST_DIR}/tests/check_c_exports.cmake)
  set_tests_properties(sdk_c_exports PROPERTIES LABELS "monitor")
  lumora_test_needs(sdk_c_exports LumoraCenter-SDK)
endif()

# Fuzz targets of the parsers of outside input.
include(${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/fuzz.cmake)
