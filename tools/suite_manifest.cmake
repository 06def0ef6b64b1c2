# Writes the manifest of the suite's files (cmake -P): the given programs and libraries, the shared libraries
# of the build's folder that they load (through their RUNPATH), and every file of the given sub-folders, as
# paths relative to the build's folder, sorted, one a line. The file is rewritten only when it changes.
#   -D BIN=<bin> -D OUTPUT=<bin/suite-files.txt> -D PROGRAMS=<a;b;...> -D LIBRARIES=<c;d;...>
#   -D FOLDERS=<help,AutoRun>
file(REAL_PATH ${BIN} bin)
# The system's libraries are neither listed nor read for what they load in turn (that reading was most of the
# step's processor time).
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${PROGRAMS} MODULES ${LIBRARIES} RESOLVED_DEPENDENCIES_VAR resolved
     UNRESOLVED_DEPENDENCIES_VAR unresolved DIRECTORIES ${bin}
     POST_EXCLUDE_REGEXES "^/(usr/)?lib(32|64|x32)?/")
set(entries)
foreach(path IN LISTS PROGRAMS LIBRARIES resolved)
  file(REAL_PATH ${path} real)
  get_filename_component(dir ${real} DIRECTORY)
  if(dir STREQUAL bin)
    get_filename_component(name ${path} NAME)
    list(APPEND entries ${name})
  endif()
endforeach()
string(REPLACE "," ";" folders "${FOLDERS}")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE below LIST_DIRECTORIES false RELATIVE ${bin} ${bin}/${folder}/*)
  list(APPEND entries ${below})
endforeach()
list(REMOVE_DUPLICATES entries)
list(SORT entries)
list(JOIN entries "\n" text)
file(WRITE ${OUTPUT}.new "${text}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
