# Fuzz targets of the monitor layer's parsers of outside input, each over its seed corpus in corpus/.
foreach(name c_api capability_cache ddc_reply display_listing display_number framebuffer_reply
    simulated_state)
  lumora_fuzz(monitor_${name}_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp LIBS LumoraCenter-SDK
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
  if(TARGET monitor_${name}_fuzz)
    target_include_directories(monitor_${name}_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../..)
    target_compile_definitions(monitor_${name}_fuzz PRIVATE
      LUMORA_SIMULATED_MONITORS_DIR="${CMAKE_SOURCE_DIR}/resources/LumoraCenter/SimulatedMonitors")
  endif()
endforeach()
