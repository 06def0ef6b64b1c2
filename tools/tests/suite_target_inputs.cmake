# Fails unless the vyk_suite target (what scripts/run.sh builds) has WANTED among its inputs.
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs vyk_suite OUTPUT_VARIABLE inputs RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ninja could not list the inputs of vyk_suite (${rc})")
endif()
string(FIND "${inputs}" "${WANTED}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "vyk_suite does not build ${WANTED}")
endif()
