# The dynamic loader: dlopen/dlsym; libraries are never closed.
target_sources(lumora_platform PRIVATE linux/dynamic_loader_dl.cpp)
target_link_libraries(lumora_platform PUBLIC ${CMAKE_DL_LIBS})
