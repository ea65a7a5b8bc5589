# Fails when the installed program carries the save's fault plan, which only
# the test programs link. Usage: cmake -DNM=... -DPROGRAM=... -P no_fault_plan.cmake
execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed")
endif()
if(NOT symbols MATCHES "save_fault_now")
  message(FATAL_ERROR "${PROGRAM} lists none of the save's symbols: nothing to check")
endif()
if(symbols MATCHES "[^\n]* [A-Za-z] save_faults\n")
  message(FATAL_ERROR "${PROGRAM} carries the save's fault plan (save_faults)")
endif()
message(STATUS "${PROGRAM} asks for no fault plan")
