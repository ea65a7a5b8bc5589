# The sessions in a real window as tests, for the Linux and the Windows project:
# each driver names its sessions (DRIVER --list) when the build is configured,
# and a change to a driver or to the sessions they share configures again.
include_guard(GLOBAL)
find_program(VORMIX1_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH) # Debian's, with python3-xlib
find_program(VORMIX1_PYTHON3 python3)
set(VORMIX1_E2E_SESSIONS ${CMAKE_CURRENT_LIST_DIR}/../tests/e2e/sessions.py)

# vormix1_e2e_sessions(PREFIX DRIVER ARGS...): a test PREFIX_SESSION for each of
# the driver's sessions, running python3 DRIVER ARGS... SESSION; it skips (77)
# when a tool is missing. The tests' names in ${PREFIX}_TESTS.
function(vormix1_e2e_sessions prefix driver)
  if(NOT VORMIX1_PYTHON3)
    add_test(NAME ${prefix}_sessions COMMAND sh -c "echo 'SKIP: python3 is missing'; exit 77")
    set_tests_properties(${prefix}_sessions PROPERTIES SKIP_RETURN_CODE 77)
    set(${prefix}_TESTS ${prefix}_sessions PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${VORMIX1_PYTHON3} ${driver} --list OUTPUT_VARIABLE sessions
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${driver} ${VORMIX1_E2E_SESSIONS})
  set(tests)
  foreach(session ${sessions})
    add_test(NAME ${prefix}_${session} COMMAND ${VORMIX1_PYTHON3} ${driver} ${ARGN} ${session})
    list(APPEND tests ${prefix}_${session})
  endforeach()
  set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE 77)
  set(${prefix}_TESTS ${tests} PARENT_SCOPE)
endfunction()
