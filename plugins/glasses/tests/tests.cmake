# Tests of the glasses plug-in: the plain core (label veyra-core), one executable per kind.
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
