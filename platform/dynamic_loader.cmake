# The dynamic loader: dlopen/dlsym; libraries are never closed.
target_sources(lumora_platform_base PRIVATE linux/dynamic_loader_dl.cpp)
target_link_libraries(lumora_platform_base PUBLIC ${CMAKE_DL_LIBS})
