# Fills the AutoRun folder (cmake -P): the program, the suite's own libraries it loads (those of the build's
# library folder, found through its RUNPATH), and the other files. A disc carries the folder as it is, so the
# program runs from there with the system's libraries alone; the program and the libraries come without their
# debug information (every disc carries them).
#   -D PROGRAM=<VykAutorun> -D LIBRARY_DIR=<bin> -D FOLDER=<bin/AutoRun> -D FILES=<a;b;...> -D OBJCOPY=<objcopy>
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
# The system's libraries are neither listed nor read for what they load in turn (that reading was most of the
# step's processor time).
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${PROGRAM} RESOLVED_DEPENDENCIES_VAR resolved
     UNRESOLVED_DEPENDENCIES_VAR unresolved DIRECTORIES ${LIBRARY_DIR}
     POST_EXCLUDE_REGEXES "^/(usr/)?lib(32|64|x32)?/")
file(REAL_PATH ${LIBRARY_DIR} library_dir)
set(own)
foreach(library IN LISTS resolved)
  file(REAL_PATH ${library} real)
  get_filename_component(dir ${real} DIRECTORY)
  if(dir STREQUAL library_dir)
    list(APPEND own ${real})
  endif()
endforeach()
file(COPY ${PROGRAM} ${own} ${FILES} DESTINATION ${FOLDER})
foreach(binary IN LISTS PROGRAM own)
  get_filename_component(name ${binary} NAME)
  execute_process(COMMAND ${OBJCOPY} --strip-debug ${FOLDER}/${name} RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "cannot take the debug information out of ${FOLDER}/${name}")
  endif()
endforeach()
