# The service log's key pieces must not be the published development ones in a release: anyone could read
# a log written with them. lumora_check_log_key(<build type> <key parts> <iv parts> <development key parts>
# <development iv parts> <result variable> [DEVELOPMENT_PACKAGE]) stops a Release configuration that
# carries them, unless it builds a development package (one that says so in its version and
# description), warns for every other build type, and sets the result variable to 1 when the
# development pieces are used, else 0.
function(lumora_check_log_key build_type key_parts iv_parts development_key development_iv result)
  if(key_parts STREQUAL development_key OR iv_parts STREQUAL development_iv)
    set(message_text "The service log is encrypted with the published development key and IV: set "
        "LUMORA_LOG_KEY_PARTS and LUMORA_LOG_IV_PARTS to the release's own pieces (or "
        "LUMORA_DEVELOPMENT_PACKAGE=ON for a package marked ~dev)")
    list(FIND ARGN DEVELOPMENT_PACKAGE development_package)
    if(build_type STREQUAL "Release" AND development_package EQUAL -1)
      message(FATAL_ERROR ${message_text})
    endif()
    message(WARNING ${message_text})
    set(${result} 1 PARENT_SCOPE)
  else()
    set(${result} 0 PARENT_SCOPE)
  endif()
endfunction()
