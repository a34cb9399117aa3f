# Configures the log-key check as a Release and as a development build, with the development pieces and
# with a release's own: only a Release with the development pieces fails, naming the two settings,
# unless it makes a development package, which is warned about.
set(development_key "Dev-;Key-;Only;-16B")
set(development_iv "DevIV-;NotFor;Prod")
function(check_case build_type key iv expect_failure expect_warning)
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DBUILD_TYPE=${build_type}" "-DKEY=${key}" "-DIV=${iv}" "-DEXTRA=${ARGN}"
            "-DDEVELOPMENT_KEY=${development_key}" "-DDEVELOPMENT_IV=${development_iv}"
            -P ${CMAKE_CURRENT_LIST_DIR}/log_key_case.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "LUMORA_LOG_KEY_PARTS and LUMORA_LOG_IV_PARTS" named)
  if(expect_failure AND (status EQUAL 0 OR named EQUAL -1))
    message(FATAL_ERROR "${build_type} with ${key}: expected a failure naming the settings:\n${output}")
  endif()
  if(NOT expect_failure AND NOT status EQUAL 0)
    message(FATAL_ERROR "${build_type} with ${key}: expected to configure:\n${output}")
  endif()
  if(NOT expect_failure AND expect_warning AND named EQUAL -1)
    message(FATAL_ERROR "${build_type} with ${key}: expected a warning:\n${output}")
  endif()
  if(NOT expect_warning AND NOT named EQUAL -1)
    message(FATAL_ERROR "${build_type} with ${key}: expected no warning:\n${output}")
  endif()
endfunction()
check_case(Release "${development_key}" "${development_iv}" TRUE TRUE)
check_case(Release "Own-;Key-;Piec;es16" "${development_iv}" TRUE TRUE)
check_case(RelWithDebInfo "${development_key}" "${development_iv}" FALSE TRUE)
check_case(Debug "${development_key}" "${development_iv}" FALSE TRUE)
check_case(Release "Own-;Key-;Piec;es16" "OwnIV-;Pieces;16" FALSE FALSE)
check_case(Release "${development_key}" "${development_iv}" FALSE TRUE DEVELOPMENT_PACKAGE)
