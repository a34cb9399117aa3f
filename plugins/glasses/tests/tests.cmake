# Tests of the glasses plug-in: the plain core (label veyra-core), one executable per kind.
# veyra-render draws from the plug-in's bundle: its resources and the images drawn at build time.
set(veyra_render_needs veyra-render VeyraUserInterfacePlugin veyra_sidebar_artwork veyra_layout_artwork
  veyra_page_artwork)
list(APPEND VEYRA_CORE_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/layout_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veyra_ipc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/veyra_plugin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_push_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colour_profiles_test.cpp)
lumora_test(veyra_core_tests LABEL "veyra-core"
  SOURCES ${VEYRA_CORE_TESTS}
  LIBS veyra_model lumora_contract_test_support)

lumora_fuzz(veyra_layout_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_fuzz.cpp
  LIBS veyra_model
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/layout)

# The channel against veyra-host's relay on a private session bus.
find_program(VEYRA_DBUS_RUN_SESSION dbus-run-session)
set(veyra_bus_wrapper "")
if(VEYRA_DBUS_RUN_SESSION)
  set(veyra_bus_wrapper ${VEYRA_DBUS_RUN_SESSION} --)
endif()
# It waits on real threads and misses its deadlines under the sanitizers, so only the main suite has it.
if(NOT LUMORA_SANITIZE)
  lumora_test(veyra_bus_tests LABEL "veyra-bus"
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veyra_bus_test.cpp
    LIBS veyra_model lumora_contract_test_support lumora_test_support nlohmann_json::nlohmann_json
    ENV "LUMORA_VEYRA_HOST=${LUMORA_VEYRA_HOST_DIR}/veyra-host"
        "LUMORA_NOTIFY_PEER=${CMAKE_BINARY_DIR}/tests/platform_notify_peer"
    WRAPPER ${veyra_bus_wrapper}
    NEEDS veyra-host)
endif()
if(TARGET veyra_bus_tests AND TARGET platform_notify_peer)
  add_dependencies(veyra_bus_tests platform_notify_peer)
endif()

# The glasses' colour profiles through colord, which each test starts on a system bus of its own.
lumora_test(veyra_colord_tests LABEL "desktop" "veyra-bus"
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/colord_profiles_test.cpp
  LIBS veyra_model lumora_platform lumora_contract_test_support lumora_test_support
  ENV "LUMORA_VEYRA_MAKE_PROFILES=$<TARGET_FILE:veyra-make-profiles>")
if(TARGET veyra_colord_tests)
  add_dependencies(veyra_colord_tests veyra-make-profiles)
endif()

# The host application's life against the application's, with a stand-in for the application.
if(LUMORA_BUILD_TESTS)
  add_executable(veyra-application-stand-in ${CMAKE_CURRENT_LIST_DIR}/application_stand_in.cpp)
  target_link_libraries(veyra-application-stand-in PRIVATE veyra_model)
  lumora_warnings(veyra-application-stand-in)
  set_target_properties(veyra-application-stand-in PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${LUMORA_TREE_RPATH}")
endif()
lumora_test(veyra_host_lifetime_tests LABEL "veyra-bus" TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/veyra_host_lifetime_test.cpp
  LIBS veyra_model
  ENV "LUMORA_VEYRA_HOST=${LUMORA_VEYRA_HOST_DIR}/veyra-host"
      "LUMORA_VEYRA_STAND_IN=$<TARGET_FILE:veyra-application-stand-in>"
  WRAPPER ${veyra_bus_wrapper}
  NEEDS veyra-host)
include(${CMAKE_CURRENT_LIST_DIR}/pages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/layout_editor.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/layout_page.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/preset_editors.cmake)
