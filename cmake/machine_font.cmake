# The screen font for a build, included by the Linux and the Windows project:
# the font file chosen (checked at configure time) and the rule that embeds it
# into ${CMAKE_BINARY_DIR}/machine_font.cpp through embed_font.cmake.
set(VORMIX1_FONT "/usr/share/console-cyrillic/866_8x8.psf" CACHE FILEPATH
    "PSF1 8x8 CP866 console font embedded into the program")
if(NOT EXISTS "${VORMIX1_FONT}")
  message(FATAL_ERROR "The 8x8 CP866 font ${VORMIX1_FONT} is missing. On Debian install "
                      "the package console-cyrillic; elsewhere set -DVORMIX1_FONT=/path/to/866_8x8.psf")
endif()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/machine_font.cpp
  COMMAND ${CMAKE_COMMAND} -DFONT=${VORMIX1_FONT} -DOUTPUT=${CMAKE_BINARY_DIR}/machine_font.cpp
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_font.cmake
  DEPENDS ${VORMIX1_FONT} ${CMAKE_CURRENT_LIST_DIR}/embed_font.cmake
  COMMENT "Embedding the screen font")
