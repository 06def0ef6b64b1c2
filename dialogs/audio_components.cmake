# The audio manager, the audio saver, the search-path rules and the Searching window, linked into VykDialogs.
add_library(vyk_dialogs_audio STATIC
  ${CMAKE_CURRENT_LIST_DIR}/search_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/searching_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_manager_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_manager_persist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_saver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_saver_persist.cpp)
set_target_properties(vyk_dialogs_audio PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON AUTOMOC ON)
target_include_directories(vyk_dialogs_audio PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vyk_dialogs_audio PUBLIC vyk_dialogs_core vyk_interfaces vyk_platform_com vyk_platform_ui vyk_platform_locale
                                               vyk_shared_errors vyk_shared_time vyk_shared_store vyk_shared_ftppath vyk_store_writer
                                               Qt6::Widgets)

# Tests of the audio components: an STA main thread, fake sources and savers, the settings bags and the disk
# source registered into a temporary registry.
find_package(Qt6 REQUIRED COMPONENTS Test)
vyk_add_test(dialogs_audio_tests STA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/audio/search_paths_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/audio/audio_manager_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/audio/audio_manager_search_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/audio/audio_manager_browse_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/audio/audio_saver_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/audio/audio_components_module_test.cpp
  LIBS vyk_test_registry vyk_test_store vyk_test_ui vyk_dialogs_audio vyk_shared_convert VykTestFakes Qt6::Test
  DEPENDS VykPropBags VykOpenFromDisk VykMonitor VykDialogs
  DEFINITIONS VYK_PROP_BAGS_LIBRARY="$<TARGET_FILE:VykPropBags>"
              VYK_OPEN_FROM_DISK_LIBRARY="$<TARGET_FILE:VykOpenFromDisk>"
              VYK_MONITOR_LIBRARY="$<TARGET_FILE:VykMonitor>"
              VYK_DIALOGS_LIBRARY="$<TARGET_FILE:VykDialogs>")
