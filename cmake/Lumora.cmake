# Helpers shared by every folder: warnings, the application folder layout, plug-ins and tests.

# The application folder as the plug-in search expects it.
set(LUMORA_APP_DIR ${CMAKE_BINARY_DIR}/LumoraCenter.app)
set(LUMORA_CONTENTS_DIR ${LUMORA_APP_DIR}/Contents)
set(LUMORA_FRAMEWORKS_DIR ${LUMORA_CONTENTS_DIR}/Frameworks)
set(LUMORA_MACOS_DIR ${LUMORA_CONTENTS_DIR}/MacOS)
set(LUMORA_RESOURCES_DIR ${LUMORA_CONTENTS_DIR}/Resources)
set(LUMORA_SDK_FRAMEWORK_DIR ${LUMORA_FRAMEWORKS_DIR}/LumoraCenter-SDK.framework)
set(LUMORA_PLATFORM_FRAMEWORK_DIR ${LUMORA_FRAMEWORKS_DIR}/LumoraPlatform.framework)
# The run path of programs that run from the build tree (tests, tools, benchmarks): the shared
# libraries of the application folder.
set(LUMORA_TREE_RPATH
  "${LUMORA_SDK_FRAMEWORK_DIR};${LUMORA_FRAMEWORKS_DIR}/Corvane.framework;${LUMORA_PLATFORM_FRAMEWORK_DIR}")
file(MAKE_DIRECTORY ${LUMORA_FRAMEWORKS_DIR} ${LUMORA_MACOS_DIR} ${LUMORA_RESOURCES_DIR})

# Warnings are errors in our own code; third-party headers come in as system includes.
function(lumora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror $<$<COMPILE_LANGUAGE:CXX>:-Wshadow>)
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A unity unit includes its sources, so GCC takes a test fixture of an unnamed namespace for one
    # declared in a header; in a unit of its own the same code draws no warning.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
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
    BUILD_RPATH "$ORIGIN;$ORIGIN/../LumoraCenter-SDK.framework;$ORIGIN/../Corvane.framework;$ORIGIN/../LumoraPlatform.framework"
    INSTALL_RPATH "$ORIGIN;$ORIGIN/../LumoraCenter-SDK.framework;$ORIGIN/../Corvane.framework;$ORIGIN/../LumoraPlatform.framework"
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

set(LUMORA_VEYRA_HOST_DIR ${LUMORA_RESOURCES_DIR}/VeyraHost)
set(LUMORA_VEYRA_PLUGINS_DIR ${LUMORA_VEYRA_HOST_DIR}/Plugins)

# A shared library that exports only what its sources mark for export (its entry points), never the
# symbols of the static cores linked into it.
function(lumora_hidden_exports target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT LUMORA_SANITIZE)
    # Clang links the sanitizer runtimes into programs only, so a sanitized library has open references.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# The code of a plug-in, bundle or library as a static (PIC) target that its shared library, its tests,
# its benchmarks and its tools link. INCLUDES are the folders its users include from (default: none
# beyond the folder itself).
function(lumora_core target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(NOT ARG_INCLUDES)
    set(ARG_INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_include_directories(${target} PUBLIC ${ARG_INCLUDES})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  lumora_warnings(${target})
endfunction()

# A run-time plug-in: a framework that links the SDK and exports createPlugin only. Its logic lives
# in a core target (LIBS), its entry file in SOURCES.
function(lumora_plugin target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE LumoraCenter-SDK ${ARG_LIBS})
  lumora_warnings(${target})
  lumora_hidden_exports(${target})
  lumora_framework(${target})
endfunction()

# A C-ABI bundle of the glasses' host application: Contents/Resources/VeyraHost/Plugins/lib<name>.so,
# linking the shared platform layer (never the SDK) and exporting only its C entry points.
function(lumora_bundle target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE lumora_platform ${ARG_LIBS})
  lumora_warnings(${target})
  lumora_hidden_exports(${target})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${LUMORA_VEYRA_PLUGINS_DIR}
    BUILD_RPATH "$ORIGIN;$ORIGIN/../../../Frameworks/LumoraPlatform.framework"
    INSTALL_RPATH "$ORIGIN;$ORIGIN/../../../Frameworks/LumoraPlatform.framework"
    BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# Precompiled Qt headers for a target of Qt code: most of its compile time is spent in them.
set(LUMORA_QT_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QTimer> <QtGui/QPainter> <QtWidgets/QWidget>
  <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QBoxLayout>)
# A target built as one unity unit parses them once anyway (CI's build), so it goes without.
function(lumora_qt_pch target)
  if(NOT LUMORA_UNITY)
    target_precompile_headers(${target} PRIVATE ${LUMORA_QT_PCH_HEADERS})
  endif()
endfunction()

# The headers nearly every test file parses: GoogleTest and GoogleMock, JSON and the standard library.
set(LUMORA_TEST_PCH_HEADERS
  <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp>
  <algorithm> <chrono> <functional> <map> <memory> <optional> <string> <thread> <vector>)

# One GoogleTest executable per module folder, run by CTest with the module's label.
# Tests run from inside the application folder's layout so that the SDK finds its own resources.
function(lumora_test target)
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;UNSANITIZED" "TIMEOUT" "LABEL;SOURCES;LIBS;ENV;WRAPPER;NEEDS" ${ARGN})
  # The sanitizer pass of CI builds the application and its plug-ins, but not the widget and page tests
  # (QT): compiled and run under the sanitizers, they would not fit its time.
  if(ARG_QT AND LUMORA_SANITIZE AND NOT LUMORA_SANITIZE_QT_TESTS)
    return()
  endif()
  # UNSANITIZED: a test the sanitizer pass never runs (scripts/sanitize), so its tree does not build it.
  if(ARG_UNSANITIZED AND LUMORA_SANITIZE)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  lumora_warnings(${target})
  if(LUMORA_SANITIZE AND NOT LUMORA_SANITIZE_TEST_CODE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all -O0)
  elseif(LUMORA_CI_BUILD)
    # The tests' own code, over half of the CI build, compiles in little more than half the time at
    # -O1, which still keeps the warnings that need the optimiser's data flow; the code they test
    # stays at -O3.
    target_compile_options(${target} PRIVATE -O1)
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${LUMORA_TREE_RPATH}")
  if(LUMORA_CI_BUILD AND NOT LUMORA_UNITY)
    # CI's tree of one unit per file is for the shipped code; a test's own sources stay one unit.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMORA_UNITY_BATCH_SIZE})
  endif()
  # WRAPPER runs the test inside another program, e.g. dbus-run-session for a private session bus.
  add_test(NAME ${target} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${target}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Pictures a test renders for review go to test-artifacts/<label>/ (the first label).
  list(GET ARG_LABEL 0 artifact_label)
  set(artifacts ${CMAKE_BINARY_DIR}/test-artifacts/${artifact_label})
  file(MAKE_DIRECTORY ${artifacts})
  set(env "LUMORA_DATA_DIR=${CMAKE_BINARY_DIR}/test-data/${target}" "LUMORA_TEST_ARTIFACTS=${artifacts}"
    ${ARG_ENV})
  set(pch "")
  if(LUMORA_TEST_PCH)
    set(pch ${LUMORA_TEST_PCH_HEADERS})
  endif()
  if(ARG_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
    if(NOT LUMORA_CI_BUILD)
      list(APPEND pch ${LUMORA_QT_PCH_HEADERS})
      # The precompiled header parses Qt's headers also where the test's own code does not.
      target_link_libraries(${target} PRIVATE Qt6::Widgets)
    endif()
  endif()
  if(pch)
    target_precompile_headers(${target} PRIVATE ${pch})
  endif()
  set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${env}")
  # What else it runs: the programs its environment and wrapper name, add_dependencies on it, or NEEDS.
  string(REGEX MATCHALL "\\$<TARGET_FILE[A-Z_]*:[^>]+>" named "${ARG_ENV};${ARG_WRAPPER}")
  lumora_test_needs(${target} ${target} ${named} ${ARG_NEEDS})
endfunction()

# The targets a test needs built before it runs (its programs, the tools and plug-ins it starts, as
# names or $<TARGET_FILE:...>; LUMORA_APP_FOLDER for the program's whole application folder,
# LUMORA_WHOLE_TREE for everything the build makes), for the build target of each of its labels
# (tests-LABEL, built by scripts/test -L LABEL). Called after the test's labels are set. A test that is
# never given its needs makes scripts/test -L build the whole tree.
function(lumora_test_needs test)
  get_test_property(${test} LABELS labels)
  if(NOT labels)
    message(FATAL_ERROR "lumora_test_needs(${test}): the test has no labels yet")
  endif()
  set(needs ${ARGN})
  list(TRANSFORM needs REPLACE "^\\$<TARGET_FILE[A-Z_]*:([^>]+)>$" "\\1")
  set_property(GLOBAL APPEND PROPERTY LUMORA_TESTS_WITH_NEEDS ${test})
  foreach(label IN LISTS labels)
    set_property(GLOBAL APPEND PROPERTY LUMORA_TEST_LABELS ${label})
    set_property(GLOBAL APPEND PROPERTY LUMORA_LABEL_NEEDS_${label} ${needs})
  endforeach()
endfunction()

# DIR and every folder added below it.
function(lumora_collect_directories dir out)
  set(dirs ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    lumora_collect_directories(${sub} sub_dirs)
    list(APPEND dirs ${sub_dirs})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# After every folder is added: lumora_app_folder (what fills the application folder: the libraries and
# programs written into it, and every custom target outside bench/, since the ones that copy or draw
# files into it cannot be told apart) and one target tests-LABEL per label, which builds what that
# label's tests need.
function(lumora_label_targets)
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  lumora_collect_directories(${CMAKE_SOURCE_DIR} dirs)
  get_property(known GLOBAL PROPERTY LUMORA_TESTS_WITH_NEEDS)
  set(app_targets "")
  set(unknown "")
  foreach(dir IN LISTS dirs)
    get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
    foreach(test IN LISTS tests)
      if(NOT test IN_LIST known)
        list(APPEND unknown ${test})
      endif()
    endforeach()
    if(dir MATCHES "^${CMAKE_SOURCE_DIR}/bench(/|$)")
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        list(APPEND app_targets ${target})
      elseif(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        get_target_property(library_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
        get_target_property(runtime_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
        foreach(output_dir IN ITEMS "${library_dir}" "${runtime_dir}")
          string(FIND "${output_dir}/" "${LUMORA_APP_DIR}/" at)
          if(at EQUAL 0)
            list(APPEND app_targets ${target})
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
  add_custom_target(lumora_app_folder)
  if(app_targets)
    list(REMOVE_DUPLICATES app_targets)
    add_dependencies(lumora_app_folder ${app_targets})
  endif()
  # The test label_build_targets fails while the list is not empty.
  list(JOIN unknown "\n" unknown_lines)
  file(WRITE ${CMAKE_BINARY_DIR}/tests-without-needs.txt "${unknown_lines}")
  if(unknown)
    message(STATUS "Tests without their needs (lumora_test_needs): ${unknown}; "
      "scripts/test -L builds the whole tree")
    return()
  endif()
  get_property(labels GLOBAL PROPERTY LUMORA_TEST_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(needs GLOBAL PROPERTY LUMORA_LABEL_NEEDS_${label})
    if("LUMORA_WHOLE_TREE" IN_LIST needs)
      continue()  # no target: scripts/test builds everything
    endif()
    list(TRANSFORM needs REPLACE "^LUMORA_APP_FOLDER$" lumora_app_folder)
    list(REMOVE_DUPLICATES needs)
    set(targets "")
    foreach(need IN LISTS needs)
      if(TARGET ${need})
        list(APPEND targets ${need})
      endif()
    endforeach()
    add_custom_target(tests-${label})
    if(targets)
      add_dependencies(tests-${label} ${targets})
    endif()
  endforeach()
endfunction()

# A fuzz target of a parser of outside input: SOURCES define LLVMFuzzerTestOneInput, CORPUS is the
# folder of seed inputs. With Clang and LUMORA_FUZZ it is a libFuzzer program that the sanitizer pass
# runs over its corpus (and a bounded number of generated inputs); otherwise a small driver feeds the
# seeds through the same entry point, so the main suite keeps every seed parsing.
function(lumora_fuzz target)
  if(NOT LUMORA_BUILD_TESTS)
    return()
  endif()
  if(NOT LUMORA_FUZZ AND NOT LUMORA_FUZZ_REPLAY)
    return()  # built and run over its corpus by the pass that builds libFuzzer programs
  endif()
  cmake_parse_arguments(ARG "" "CORPUS;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL fuzz)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  lumora_warnings(${target})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
    BUILD_RPATH "${LUMORA_TREE_RPATH}")
  if(LUMORA_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${target} COMMAND $<TARGET_FILE:${target}> -runs=${LUMORA_FUZZ_RUNS} -max_len=65536
      -rss_limit_mb=2048 ${ARG_CORPUS})
  else()
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz/fuzz_corpus_driver.cpp)
    # Its weak declaration of the target's optional initialiser must not follow a definition in one unit.
    set_source_files_properties(${CMAKE_SOURCE_DIR}/cmake/fuzz/fuzz_corpus_driver.cpp
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    add_test(NAME ${target} COMMAND $<TARGET_FILE:${target}> ${ARG_CORPUS})
  endif()
  set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABEL};fuzz" TIMEOUT 600
    ENVIRONMENT "LUMORA_DATA_DIR=${CMAKE_BINARY_DIR}/test-data/${target}")
  lumora_test_needs(${target} ${target})
endfunction()
