# Fails unless the program's PE header names the subsystem wanted: Windows
# GUI for vormix1.exe (no console from Explorer), Windows CUI for vormix1.com
# (cmd waits for it). Usage: cmake -DOBJDUMP=... -DEXE=... -DWANTED="Windows GUI" -P subsystem.cmake
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()
string(REGEX MATCH "Subsystem[ \t]+[0-9a-fA-F]+[ \t]+\\(([^)]*)\\)" line "${headers}")
if(NOT line)
  message(FATAL_ERROR "no subsystem in the headers of ${EXE}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL WANTED)
  message(FATAL_ERROR "${EXE} is of the subsystem ${CMAKE_MATCH_1}, not ${WANTED}")
endif()
