# The walk: the application itself takes every page, tab, dropdown and dialog of each shipped simulated
# definition in each look ("lumora-center --walk"), one test per definition so that they run side by
# side, every walk from a new home. Pictures: test-artifacts/walk/<definition>/<look>/.
set(walk_artifacts ${CMAKE_BINARY_DIR}/test-artifacts/walk)
file(MAKE_DIRECTORY ${walk_artifacts})
set(walk_source ${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors)
file(GLOB walk_definitions RELATIVE ${walk_source} ${walk_source}/*.json ${walk_source}/more/*.json)
foreach(definition ${walk_definitions})
  get_filename_component(walk_name ${definition} NAME_WE)
  set(walk_test walk_${walk_name})
  add_test(NAME ${walk_test}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/walk_looks.sh ${CMAKE_BINARY_DIR}/test-data/${walk_test}
            $<TARGET_FILE:lumora-center> --walk ${walk_artifacts}
            --simulate ${LUMORA_RESOURCES_DIR}/SimulatedMonitors/${definition})
  # COST: the long tests start first, so that on two cores the suite does not end on one of them
  # running alone (a cold build has no timings of its own to order by).
  set_tests_properties(${walk_test} PROPERTIES LABELS "walk" TIMEOUT 300 COST 40)
  lumora_test_needs(${walk_test} LUMORA_APP_FOLDER)
endforeach()
