# Qt widgets of the glasses' settings pages (distance, display, gestures, system, about).
list(APPEND VEYRA_PAGES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/placeholder_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_views.cpp)
