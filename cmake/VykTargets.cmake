# Helpers shared by every folder's CMakeLists.

# vyk_add_test(<name> [STA] SOURCES <files...> LIBS <targets...> [DEPENDS <targets...>]
#              [DEFINITIONS <definitions...>] [TIMEOUT <seconds>] [QPA <platform>])
# One GoogleTest program per behaviour group, run through CTest with the shared test main; STA: the main whose
# main thread is a single-threaded apartment. DEPENDS: targets built before it (libraries and programs it loads
# by path); DEFINITIONS: its private compile definitions; TIMEOUT: each test's limit (300 s); QPA: the value of
# QT_QPA_PLATFORM (offscreen). No path is given to every program's compile line: an absolute path there would keep
# the compiler cache from serving a second checkout's test sources (vyk_test_output_dir gives it to one source).
function(vyk_add_test name)
  cmake_parse_arguments(ARG "STA" "TIMEOUT;QPA" "SOURCES;LIBS;DEPENDS;DEFINITIONS" ${ARGN})
  set(main vyk_test_main)
  if(ARG_STA)
    set(main vyk_test_main_sta)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_QPA)
    set(ARG_QPA offscreen)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${main} ${ARG_LIBS})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=${ARG_QPA}")
endfunction()

# vyk_test_output_dir(<source>)
# VYK_TEST_OUTPUT_DIR for one test source: the build folder it writes what it leaves behind into (pictures), never
# the current folder.
function(vyk_test_output_dir source)
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS VYK_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# vyk_automoc_where_needed()
# Sets OUT to every target defined in the project's folders (the top folder and all below it).
function(vyk_all_targets out)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${dir_targets})
    list(APPEND dirs ${subdirs})
  endwhile()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once after every folder: turns AUTOMOC off for the targets none of whose files moc would read, so that
# they get no moc scan step and no generated translation unit. moc reads a target's listed files and, for each
# listed source, the header of the same name beside it; a file needs it when it declares a Qt meta-object or
# includes moc's output. Files are read at configure time: a first Q_OBJECT in such a target needs a new configure.
function(vyk_automoc_where_needed)
  vyk_all_targets(targets)
  set(moc_pattern "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include [\"<][^\">]*(\\.moc|moc_[^\">]*)[\">]")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(needed OFF)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        set(needed ON) # a generated or conditional source: leave it to moc
        break()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE file)
      cmake_path(REPLACE_EXTENSION file LAST_ONLY .h OUTPUT_VARIABLE header)
      foreach(candidate IN ITEMS ${file} ${header})
        if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
          file(STRINGS ${candidate} hits REGEX "${moc_pattern}" LIMIT_COUNT 1)
          if(hits)
            set(needed ON)
            break()
          endif()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()

# vyk_precompile_headers()
# Called once after every folder when VYK_PCH is on: each target of at least VYK_PCH_MIN_SOURCES C++ sources
# compiles cmake/vyk_pch.h once and its sources use it (clang reads a precompiled header lazily; most of an
# unoptimised compile is parsing these headers). A smaller target would spend more on the header than it saves.
# The header's timestamp is left out of it, so that the compiler cache serves it and the sources using it.
function(vyk_precompile_headers)
  vyk_all_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS VYK_PCH_MIN_SOURCES)
      continue()
    endif()
    target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/vyk_pch.h>)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>)
  endforeach()
endfunction()
