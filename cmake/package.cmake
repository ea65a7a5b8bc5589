# The release: its number (project VERSION, the one place) checked against the
# newest section of NEWS, whose date dates every artefact; on Linux what the
# Debian package installs beyond the program and how CPack builds it.
file(STRINGS ${CMAKE_SOURCE_DIR}/NEWS news_head REGEX "^vormix1 [0-9.]+ \\([0-9-]+\\)$" LIMIT_COUNT 1)
if(NOT news_head MATCHES "^vormix1 ([0-9.]+) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$" OR
   NOT CMAKE_MATCH_1 VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS has no section \"vormix1 ${PROJECT_VERSION} (YYYY-MM-DD)\" at its head")
endif()
set(release_year ${CMAKE_MATCH_2})
math(EXPR release_month "${CMAKE_MATCH_3}")
math(EXPR release_day "${CMAKE_MATCH_4}")
set(VORMIX1_RELEASE_DATE "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
# Its midnight in seconds since 1970 (days from the civil date, March-based
# years), the SOURCE_DATE_EPOCH of every artefact: the same commit, the same bytes.
set(year ${release_year})
math(EXPR month "${release_month} + 9")
if(release_month GREATER 2)
  math(EXPR month "${release_month} - 3")
else()
  math(EXPR year "${year} - 1")
endif()
math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + (153 * ${month} + 2) / 5 + ${release_day} - 1 - 719468")
math(EXPR epoch "${days} * 86400")
set(VORMIX1_RELEASE_EPOCH ${epoch} CACHE INTERNAL "the release's date, for SOURCE_DATE_EPOCH" FORCE)
# The project has no mail address of its own yet: .invalid says so, where a
# made-up domain would send mail to whoever holds it.
set(VORMIX1_MAINTAINER "vormix1 developers <developers@vormix1.invalid>")
set(VORMIX1_SUMMARY "editor of the input file of a metal-forming simulation")

# The manual page as both systems ship it: the release's date and version on
# its title line.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/NEWS ${CMAKE_SOURCE_DIR}/docs/vormix1.1)
file(READ ${CMAKE_SOURCE_DIR}/docs/vormix1.1 manual)
string(REGEX REPLACE "\n\\.TH VORMIX1 1 [^\n]*" "\n.TH VORMIX1 1 \"${VORMIX1_RELEASE_DATE}\" \"vormix1 ${PROJECT_VERSION}\" \"User Commands\""
       manual "${manual}")
set(VORMIX1_MANUAL ${CMAKE_BINARY_DIR}/vormix1.1)
file(CONFIGURE OUTPUT ${VORMIX1_MANUAL} CONTENT "${manual}" @ONLY)

if(WIN32)
  include(cmake/windows_package.cmake)
  return()
endif()

# The icons, drawn from the golden start screen by a tool of the build; the
# packaging folder keeps a copy that a test compares with a fresh drawing.
add_executable(draw_icons packaging/icons.cpp)
target_link_libraries(draw_icons PRIVATE vormix1_machine vormix1_headless headless_support)
target_include_directories(draw_icons PRIVATE ${CMAKE_SOURCE_DIR})
install(DIRECTORY packaging/icons/hicolor DESTINATION share/icons)

install(FILES packaging/vormix1.desktop DESTINATION share/applications)
configure_file(packaging/vormix1.metainfo.xml.in org.vormix1.vormix1.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/org.vormix1.vormix1.metainfo.xml DESTINATION share/metainfo)

# The Debian changelog of the package: NEWS's newest section in Debian's form,
# dated by its day (the weekday by Zeller's congruence).
set(month ${release_month})
set(year ${release_year})
if(month LESS 3)
  math(EXPR month "${month} + 12")
  math(EXPR year "${year} - 1")
endif()
math(EXPR weekday "(${release_day} + (13 * (${month} + 1)) / 5 + ${year} + ${year} / 4 - ${year} / 100 + ${year} / 400) % 7")
set(names Sat Sun Mon Tue Wed Thu Fri)
list(GET names ${weekday} weekday)
math(EXPR month "${release_month} - 1")
set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET names ${month} month)
file(READ ${CMAKE_SOURCE_DIR}/NEWS news)
string(FIND "${news}" "${news_head}\n" start)
string(LENGTH "${news_head}" length)
math(EXPR start "${start} + ${length} + 1")
string(SUBSTRING "${news}" ${start} -1 news)
string(REGEX REPLACE "\n\nvormix1 [0-9.]+ \\(.*$" "" news "${news}")
string(STRIP "${news}" news)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/changelog @ONLY CONTENT
  "vormix1 (${PROJECT_VERSION}) unstable; urgency=medium\n\n  ${news}\n\n\
 -- ${VORMIX1_MAINTAINER}  ${weekday}, ${release_day} ${month} ${release_year} 00:00:00 +0000\n")

# Debian keeps manual pages and changelogs compressed, without a time stamp.
foreach(file ${CMAKE_BINARY_DIR}/changelog ${VORMIX1_MANUAL})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
                     COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${file} ${CMAKE_BINARY_DIR}/${name}.gz
                     DEPENDS ${file} VERBATIM)
endforeach()
add_custom_target(vormix1_compressed_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz ${CMAKE_BINARY_DIR}/vormix1.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/vormix1.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz packaging/copyright DESTINATION share/doc/vormix1)
install(FILES examples/steel.dat DESTINATION share/doc/vormix1/examples)

# The Debian package (cpack -G DEB): its dependencies are those dpkg-shlibdeps
# finds in the stripped program. CPack rather than a debian/ folder: it takes
# the version and the files from this build, where debian/changelog would
# keep the version a second time and dpkg-buildpackage build outside it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vormix1)
set(CPACK_PACKAGE_CONTACT "${VORMIX1_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VORMIX1_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "vormix1 shows the 167 numbers of the input file of a numerical simulation
of the plastic deformation of metals as four columns of named parameters,
with four lines of help for each, lets the user type new values into an
edit box, and writes the file back in exactly the format the simulation
reads. The file is written beside the old one and renamed over it; when it
cannot be written, the values go to a rescue file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
