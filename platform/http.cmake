# The HTTPS client over libcurl, and the local HTTPS server that every module's tests share.
find_package(CURL REQUIRED)
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/curl_http_client.cpp)
target_link_libraries(lumora_platform PUBLIC CURL::libcurl)

if(LUMORA_BUILD_TESTS)
  # Header-only fixtures under tests/support: the HTTPS test server and test key material.
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(lumora_test_support INTERFACE)
  target_include_directories(lumora_test_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/tests/support)
  target_link_libraries(lumora_test_support INTERFACE PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto)

  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/http_client_test.cpp)
  target_link_libraries(platform_tests PRIVATE lumora_test_support)
endif()
