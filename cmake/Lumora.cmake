# Helpers shared by every folder: warnings, the application folder layout, plug-ins and tests.

# The application folder as the plug-in search expects it.
set(LUMORA_APP_DIR ${CMAKE_BINARY_DIR}/LumoraCenter.app)
set(LUMORA_CONTENTS_DIR ${LUMORA_APP_DIR}/Contents)
set(LUMORA_FRAMEWORKS_DIR ${LUMORA_CONTENTS_DIR}/Frameworks)
set(LUMORA_MACOS_DIR ${LUMORA_CONTENTS_DIR}/MacOS)
set(LUMORA_RESOURCES_DIR ${LUMORA_CONTENTS_DIR}/Resources)
set(LUMORA_SDK_FRAMEWORK_DIR ${LUMORA_FRAMEWORKS_DIR}/LumoraCenter-SDK.framework)
file(MAKE_DIRECTORY ${LUMORA_FRAMEWORKS_DIR} ${LUMORA_MACOS_DIR} ${LUMORA_RESOURCES_DIR})

# Warnings are errors in our own code; third-party headers come in as system includes.
function(lumora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A framework: Contents/Frameworks/<name>.framework/lib<name>.so, with the resources of
# resources/<name>/ copied to its Resources/ folder. RPATHs are $ORIGIN-relative so the folder moves.
function(lumora_framework target)
  cmake_parse_arguments(ARG "" "NAME;RESOURCES" "" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${target})
  endif()
  set(dir ${LUMORA_FRAMEWORKS_DIR}/${ARG_NAME}.framework)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    BUILD_RPATH "$ORIGIN;$ORIGIN/../LumoraCenter-SDK.framework;$ORIGIN/../Corvane.framework"
    INSTALL_RPATH "$ORIGIN;$ORIGIN/../LumoraCenter-SDK.framework;$ORIGIN/../Corvane.framework"
    BUILD_WITH_INSTALL_RPATH ON)
  if(NOT ARG_RESOURCES)
    set(ARG_RESOURCES ${CMAKE_SOURCE_DIR}/resources/${ARG_NAME})
  endif()
  if(EXISTS ${ARG_RESOURCES})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${ARG_RESOURCES} ${dir}/Resources
      COMMENT "Packaging resources of ${ARG_NAME}")
  endif()
endfunction()

# A run-time plug-in: a framework that links the SDK and exports createPlugin.
function(lumora_plugin target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE LumoraCenter-SDK ${ARG_LIBS})
  lumora_warnings(${target})
  lumora_framework(${target})
endfunction()

# One GoogleTest executable per module folder, run by CTest with the module's label.
# Tests run from inside the application folder's layout so that the SDK finds its own resources.
function(lumora_test target)
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT" "TIMEOUT" "LABEL;SOURCES;LIBS;ENV;WRAPPER" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  lumora_warnings(${target})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${LUMORA_SDK_FRAMEWORK_DIR};${LUMORA_FRAMEWORKS_DIR}/Corvane.framework")
  # WRAPPER runs the test inside another program, e.g. dbus-run-session for a private session bus.
  add_test(NAME ${target} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${target}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env "LUMORA_DATA_DIR=${CMAKE_BINARY_DIR}/test-data/${target}" ${ARG_ENV})
  if(ARG_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${env}")
endfunction()
