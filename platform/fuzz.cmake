# Fuzz targets of the platform's parsers of outside input, each over its seed corpus in tests/fuzz/corpus.
set(platform_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz)
foreach(name edid monitor_definition monitor_request screen_set user_defaults)
  lumora_fuzz(platform_${name}_fuzz SOURCES ${platform_fuzz_dir}/${name}_fuzz.cpp LIBS lumora_platform
    CORPUS ${platform_fuzz_dir}/corpus/${name})
endforeach()
