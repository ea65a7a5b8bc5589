# Turns the 256 glyphs of a PSF1 8x8 console font into a C++ source file, so the
# program carries its font and reads nothing at run time.
# Called as: cmake -DFONT=path -DOUTPUT=path -P embed_font.cmake
file(READ "${FONT}" header HEX LIMIT 4)
if(NOT header MATCHES "^3604..08$")
  message(FATAL_ERROR "${FONT} is not a PSF1 font of 8x8 glyphs (header ${header})")
endif()
file(READ "${FONT}" glyphs HEX OFFSET 4 LIMIT 2048)
string(LENGTH "${glyphs}" digits)
if(NOT digits EQUAL 4096)
  message(FATAL_ERROR "${FONT} holds fewer than 256 glyphs")
endif()
string(REGEX REPLACE "(................)" "    {\\1},\n" rows "${glyphs}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," rows "${rows}")
string(REPLACE ",}" "}" rows "${rows}")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${FONT}: glyph rows of CP866 0-255, top row first,\n"
"// most significant bit leftmost.\n"
"#include \"machine/graphics.h\"\n\n"
"const uint8_t font_glyphs[256][8] = {\n${rows}};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
