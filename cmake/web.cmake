# The page's build (scripts/build-web.sh, Debian's emscripten): the program's
# layers over host/web and the canvas back end of machine/web, linked into one
# folder of static files, page/: index.html, page.js and vormix1.js (the
# WebAssembly inside it).

# Back end: the browser's canvas, keys and mouse through emscripten's html5.h,
# with what the desktop's windows share (the smooth step's samples, the tail
# of a key's taking, the click's place); the list naming it.
add_library(vormix1_web OBJECT
  machine/web/web_display.cpp
  machine/web/key_codes.cpp
  machine/web/canvas_pixels.cpp
  machine/window/window_common.cpp
  machine/displays/web.cpp)

# What emscripten's C++ library lacks, given to every file (host/web/charconv.h).
target_sources(vormix1_host PRIVATE host/web/charconv.cpp host/web/kept_files.cpp) # and the files kept by the browser
foreach(lib vormix1_data vormix1_host vormix1_save_faults vormix1_no_save_faults vormix1_screen vormix1_editor
            vormix1_app vormix1_machine vormix1_web vormix1_host_session vormix1_chooser)
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${lib} PRIVATE -include ${CMAKE_SOURCE_DIR}/host/web/charconv.h)
endforeach()

set(web_page ${CMAKE_BINARY_DIR}/page)
add_executable(vormix1 app/main.cpp)
target_link_libraries(vormix1 PRIVATE vormix1_app vormix1_editor vormix1_screen vormix1_data vormix1_host
                      vormix1_no_save_faults vormix1_machine vormix1_web vormix1_host_session vormix1_chooser)
set_target_properties(vormix1 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_page})
# Asyncify: the program's waits for a key give the browser its turn, as the
# editor waits inside its loop and a page's code must return to be served.
# main runs when the page has put the file in place (machine/web/page.js);
# the memory grows as a desktop's heap would. The WebAssembly goes inside
# vormix1.js (SINGLE_FILE): a page opened from a local folder may not fetch
# a file beside it, so the page works there as from a web server.
target_link_options(vormix1 PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME
  -sEXPORTED_RUNTIME_METHODS=callMain,FS -sSINGLE_FILE)
# The page itself beside the program: no step of the browser's fetches
# anything but these files.
foreach(file index.html page.js)
  configure_file(${CMAKE_SOURCE_DIR}/machine/web/${file} ${web_page}/${file} COPYONLY)
endforeach()
