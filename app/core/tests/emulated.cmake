# The application in real mode on emulated monitors (platform/tests/fixtures.cmake): the program starts on
# them, a brightness key reaches a monitor through its /dev/i2c-N and "--kvm-switch" (over a session
# bus of the test's own) switches the monitor with KVM, also on the troubled desk, where the program is
# started through emulated-machine itself. Run under emulated-machine, so the
# emulation is in the test process, and in the program it starts, from the first call on.
if(TARGET emulated-machine)
  set(emulated_app_root ${CMAKE_BINARY_DIR}/test-data/app_emulated_tests/machine)
  lumora_test(app_emulated_tests LABEL "emulated" QT
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/emulated_app_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test_support.cpp
    LIBS lumora_app_core lumora_contract_test_support lumora_emulated_machine Qt6::Widgets
    WRAPPER $<TARGET_FILE:emulated-machine> run ${emulated_app_root}
            ${CMAKE_SOURCE_DIR}/platform/tests/emulated/machines/desk.json ${startup_bus_wrapper}
    # Freed memory is overwritten: a quit on the troubled desk, with a page's reads of the silent
    # monitor still under way, then fails at once where it touched what the exit had already freed.
    ENV "MALLOC_PERTURB_=165")
  add_dependencies(app_emulated_tests Orlinde lumora-center emulated-machine)
  target_compile_definitions(app_emulated_tests PRIVATE LUMORA_FRAMEWORKS_DIR="${LUMORA_FRAMEWORKS_DIR}"
    LUMORA_CENTER_PROGRAM="$<TARGET_FILE:lumora-center>"
    LUMORA_KR32U_DEFINITION="${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors/KR32U.json"
    LUMORA_EMULATED_MACHINE="$<TARGET_FILE:emulated-machine>"
    LUMORA_TROUBLED_DESK="${CMAKE_SOURCE_DIR}/platform/tests/emulated/machines/troubled-desk.json")
  # The first-page test reads the presets page, so its plug-ins are built with the program.
  add_dependencies(app_emulated_tests Pellora Tessaly ChromasetPlugin VeyraUserInterfacePlugin)
endif()

# The program on a machine where no monitor of the maker answers: the window's and lumora-ddc's
# reasons, and a real dial beside the simulated monitors.
if(TARGET emulated-machine)
  set(unreachable_app_root ${CMAKE_BINARY_DIR}/test-data/app_unreachable_tests/machine)
  lumora_test(app_unreachable_tests LABEL "emulated" QT
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/unreachable_app_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test_support.cpp
    LIBS lumora_app_core lumora_contract_test_support lumora_emulated_machine Qt6::Widgets
    WRAPPER $<TARGET_FILE:emulated-machine> run ${unreachable_app_root}
            ${CMAKE_SOURCE_DIR}/platform/tests/emulated/machines/unreachable.json)
  add_dependencies(app_unreachable_tests Orlinde ChromasetPlugin lumora-center lumora-ddc emulated-machine)
  target_compile_definitions(app_unreachable_tests PRIVATE LUMORA_FRAMEWORKS_DIR="${LUMORA_FRAMEWORKS_DIR}"
    LUMORA_CENTER_PROGRAM="$<TARGET_FILE:lumora-center>" LUMORA_DDC_PROGRAM="$<TARGET_FILE:lumora-ddc>")
endif()

# The brightness keys through the X11 tap on an X server of the test's own, in real mode on the same
# emulated monitors, and the glasses' host capturing them.
if(TARGET emulated-machine)
  set(desktop_app_root ${CMAKE_BINARY_DIR}/test-data/app_desktop_tests/machine)
  lumora_test(app_desktop_tests LABEL "desktop" QT
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/desktop_app_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test_support.cpp
    LIBS lumora_app_core lumora_contract_test_support lumora_emulated_machine lumora_test_support Qt6::Widgets
    WRAPPER $<TARGET_FILE:emulated-machine> run ${desktop_app_root}
            ${CMAKE_SOURCE_DIR}/platform/tests/emulated/machines/desk.json
    TIMEOUT 120)
  # The glasses' host captures the same desk through its bundle.
  add_dependencies(app_desktop_tests Orlinde emulated-machine veyra-host kavoDesktopCapture)
  target_compile_definitions(app_desktop_tests PRIVATE LUMORA_FRAMEWORKS_DIR="${LUMORA_FRAMEWORKS_DIR}"
    LUMORA_VEYRA_HOST="$<TARGET_FILE:veyra-host>")
endif()

# The program's start on machines whose monitors answer, one beside a silent one, all silent, or denied
# and silent: each run under emulated-machine on the counting clock.
if(TARGET emulated-machine)
  lumora_test(app_startup_reach_tests LABEL "emulated"
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/startup_reach_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test_support.cpp
    LIBS lumora_app_core lumora_contract_test_support Qt6::Widgets)
  add_dependencies(app_startup_reach_tests Orlinde lumora-center emulated-machine)
  target_compile_definitions(app_startup_reach_tests PRIVATE
    LUMORA_CENTER_PROGRAM="$<TARGET_FILE:lumora-center>"
    LUMORA_EMULATED_MACHINE="$<TARGET_FILE:emulated-machine>"
    LUMORA_MACHINES_DIR="${CMAKE_SOURCE_DIR}/platform/tests/emulated/machines")
endif()

# Pictures of the program as Mutter's Wayland client on the emulated desk's monitors named like GNOME's
# virtual ones, in each look, and of its Multi Frame tab under GNOME Shell by where our extension stands,
# for a person to look at. Run by hand, never by CTest (built only when
# asked for: cmake --build build --target app_wayland_pictures; then
# LUMORA_TEST_ARTIFACTS=FOLDER build/tests/app_wayland_pictures).
if(TARGET emulated-machine AND LUMORA_BUILD_TESTS)
  add_executable(app_wayland_pictures EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/wayland_pictures_test.cpp)
  target_link_libraries(app_wayland_pictures PRIVATE lumora_platform lumora_test_support Qt6::Gui
    GTest::gtest_main Threads::Threads)
  lumora_warnings(app_wayland_pictures)
  set_target_properties(app_wayland_pictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${LUMORA_TREE_RPATH}")
  add_dependencies(app_wayland_pictures lumora-center emulated-machine Orlinde Pellora Tessaly ChromasetPlugin
    VeyraUserInterfacePlugin)
  target_compile_definitions(app_wayland_pictures PRIVATE
    LUMORA_CENTER_PROGRAM="$<TARGET_FILE:lumora-center>"
    LUMORA_EMULATED_MACHINE="$<TARGET_FILE:emulated-machine>"
    LUMORA_GNOME_DESK="${CMAKE_SOURCE_DIR}/platform/tests/emulated/machines/gnome-desk.json"
    LUMORA_K7_DEFINITION="${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors/more/K7.json"
    LUMORA_SHELL_EXTENSION="${LUMORA_RESOURCES_DIR}/GnomeShell/lumora-center@kavo.com")
  add_dependencies(app_wayland_pictures lumora_shell_extension)
endif()
