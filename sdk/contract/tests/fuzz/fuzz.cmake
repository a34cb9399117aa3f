# Fuzz targets of the contract's parsers of outside input, each over its seed corpus in corpus/.
foreach(name hid_report product_settings service_log)
  lumora_fuzz(contract_${name}_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp LIBS LumoraCenter-SDK
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
endforeach()
