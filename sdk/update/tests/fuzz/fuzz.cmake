# Fuzz target of the update list, its versions and the installer names it gives, over corpus/.
lumora_fuzz(update_list_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_list_fuzz.cpp LIBS LumoraCenter-SDK
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/update_list)
if(TARGET update_list_fuzz)
  target_include_directories(update_list_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
endif()
