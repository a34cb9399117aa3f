# The walk: the application itself takes every page, tab, dropdown and dialog of each shipped simulated
# definition in each look ("lumora-center --walk"), one test each so that they run side by side, every one
# from a new home and on a session bus of its own. Pictures: test-artifacts/walk/<definition>/<look>/.
find_program(DBUS_RUN_SESSION dbus-run-session)
set(walk_bus "")
if(DBUS_RUN_SESSION)
  set(walk_bus ${DBUS_RUN_SESSION} --)
endif()
set(walk_artifacts ${CMAKE_BINARY_DIR}/test-artifacts/walk)
file(MAKE_DIRECTORY ${walk_artifacts})
set(walk_source ${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors)
file(GLOB walk_definitions RELATIVE ${walk_source} ${walk_source}/*.json ${walk_source}/more/*.json)
foreach(definition ${walk_definitions})
  get_filename_component(walk_name ${definition} NAME_WE)
  foreach(look velmor qor standard)
    set(walk_test walk_${walk_name}_${look})
    add_test(NAME ${walk_test}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/walk_fresh_home.sh ${CMAKE_BINARY_DIR}/test-data/${walk_test}
              ${walk_bus} $<TARGET_FILE:lumora-center> --walk ${walk_artifacts}
              --simulate ${LUMORA_RESOURCES_DIR}/SimulatedMonitors/${definition} --look ${look})
    set_tests_properties(${walk_test} PROPERTIES LABELS "walk" TIMEOUT 300)
  endforeach()
endforeach()
