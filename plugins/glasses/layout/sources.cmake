# Qt widgets of the Virtual Screen Setting page, its editors and their drawing pieces.
list(APPEND VEYRA_LAYOUT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/page_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_views.cpp)
