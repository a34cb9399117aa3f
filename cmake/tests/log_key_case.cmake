# One configuration of the log-key check, for check_log_key.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/../LumoraLogKey.cmake)
lumora_check_log_key("${BUILD_TYPE}" "${KEY}" "${IV}" "${DEVELOPMENT_KEY}" "${DEVELOPMENT_IV}" development ${EXTRA})
message(STATUS "development pieces: ${development}")
