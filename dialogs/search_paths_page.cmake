# The search paths page, the folder dialog and its folder tree, linked into VykDialogs; the Up and Down icons
# (art/, written by scripts/make_art.py) are compiled in as resources ":/dialogs/icon/<id>".
add_library(vyk_dialogs_paths STATIC
  ${CMAKE_CURRENT_LIST_DIR}/folder_tree_ctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search_paths_page.cpp)
set_target_properties(vyk_dialogs_paths PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(vyk_dialogs_paths PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vyk_dialogs_paths PUBLIC vyk_dialogs_core vyk_dialogs_audio vyk_interfaces vyk_platform_com
                                               vyk_platform_ui vyk_platform_shell vyk_shared_errors Qt6::Widgets)
set(dialogs_art_files)
foreach(id 203 204)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/art/icon_${id}.png PROPERTIES QT_RESOURCE_ALIAS icon/${id})
  list(APPEND dialogs_art_files ${CMAKE_CURRENT_LIST_DIR}/art/icon_${id}.png)
endforeach()
vyk_add_resources(vyk_dialogs_paths dialogs_art PREFIX /dialogs FILES ${dialogs_art_files})

# Tests of the page and the folder dialog: the page over scripted search-path objects, and, with the settings
# bags and VykDialogs registered into a temporary registry, the page in a frame over two audio managers.
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB dialogs_paths_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/paths/*_test.cpp)
vyk_add_test(dialogs_paths_tests STA
  SOURCES ${dialogs_paths_tests}
  LIBS vyk_test_registry vyk_test_ui vyk_dialogs_paths Qt6::Test
  DEPENDS VykPropBags VykDialogs
  DEFINITIONS VYK_PROP_BAGS_LIBRARY="$<TARGET_FILE:VykPropBags>" VYK_DIALOGS_LIBRARY="$<TARGET_FILE:VykDialogs>")
