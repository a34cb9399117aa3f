# The HTTPS client over libcurl, and the local HTTPS server that every module's tests share.
# libcurl brings two dozen libraries (TLS, Kerberos, LDAP, SSH, ...), so it sits in a module of its
# own beside the platform library, which opens it on the first transfer.
find_package(CURL REQUIRED)
add_library(lumora_http_curl MODULE ${CMAKE_CURRENT_LIST_DIR}/linux/curl_http_client.cpp)
target_include_directories(lumora_http_curl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(lumora_http_curl PRIVATE CURL::libcurl OpenSSL::Crypto)
lumora_warnings(lumora_http_curl)
lumora_hidden_exports(lumora_http_curl)
set_target_properties(lumora_http_curl PROPERTIES
  OUTPUT_NAME LumoraHttpCurl LIBRARY_OUTPUT_DIRECTORY ${LUMORA_PLATFORM_FRAMEWORK_DIR})
target_sources(lumora_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/common/url_parts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/http_module_client.cpp)
# Whatever links the platform library finds the module built.
add_dependencies(lumora_platform lumora_http_curl)
install(TARGETS lumora_http_curl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk EXCLUDE_FROM_ALL)

if(LUMORA_BUILD_TESTS)
  # Header-only fixtures under tests/support: the HTTPS test server and test key material.
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(lumora_test_support INTERFACE)
  target_include_directories(lumora_test_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/tests/support)
  target_link_libraries(lumora_test_support INTERFACE PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto)

  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/http_client_test.cpp)
  target_link_libraries(platform_tests PRIVATE lumora_test_support)
endif()
