# Fails unless running GENERATOR (with ARGUMENTS, if any) reproduces COMMITTED byte for byte.
execute_process(COMMAND ${GENERATOR} ${ARGUMENTS} OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} ${ARGUMENTS} failed")
endif()
file(READ ${COMMITTED} committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "${COMMITTED} differs from the output of ${GENERATOR} ${ARGUMENTS}; regenerate it")
endif()
