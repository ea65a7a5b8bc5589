# What the Windows program carries and ships: vormix1.exe's icon, manifest and
# version resource; the portable zip and the NSIS installer (for one user or
# all) with its uninstaller, both of the stripped .exe, the Windows readme,
# the manual as text in its Windows form and the example.
# Included by cmake/package.cmake in the Windows build.
enable_language(RC)
set(version_numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    list(APPEND version_numbers 0)
  else()
    list(APPEND version_numbers ${PROJECT_VERSION_${part}})
  endif()
endforeach()
string(REPLACE ";" "," VORMIX1_VERSION_COMMAS "${version_numbers}")
string(REPLACE ";" "." VORMIX1_VERSION_QUAD "${version_numbers}")
math(EXPR VORMIX1_VERSION_MS "(${PROJECT_VERSION_MAJOR} << 16) | ${PROJECT_VERSION_MINOR}" OUTPUT_FORMAT HEXADECIMAL)
set(VORMIX1_ICON ${CMAKE_SOURCE_DIR}/packaging/icons/vormix1.ico)
set(VORMIX1_MANIFEST ${CMAKE_BINARY_DIR}/vormix1.manifest)
configure_file(packaging/windows/vormix1.manifest ${VORMIX1_MANIFEST} @ONLY)
configure_file(packaging/windows/vormix1.rc.in ${CMAKE_BINARY_DIR}/vormix1.rc @ONLY)
target_sources(vormix1 PRIVATE ${CMAKE_BINARY_DIR}/vormix1.rc)
target_link_options(vormix1 PRIVATE LINKER:--no-insert-timestamp) # no link time in the PE header
set_source_files_properties(${CMAKE_BINARY_DIR}/vormix1.rc PROPERTIES OBJECT_DEPENDS "${VORMIX1_ICON};${VORMIX1_MANIFEST}")

# The files a Windows user gets, staged once for the zip and the installer.
set(stage ${CMAKE_BINARY_DIR}/stage/vormix1-${PROJECT_VERSION})
set(to_windows_text sh ${CMAKE_SOURCE_DIR}/packaging/windows/windows_text.sh)
configure_file(packaging/windows/readme.txt ${CMAKE_BINARY_DIR}/readme.txt @ONLY)
add_custom_command(OUTPUT ${stage}/vormix1.exe ${stage}/readme.txt ${stage}/vormix1.txt ${stage}/steel.dat
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VORMIX1_RELEASE_EPOCH} # strip dates the PE header
          ${CMAKE_STRIP} -o ${stage}/vormix1.exe $<TARGET_FILE:vormix1>
  COMMAND ${to_windows_text} ${CMAKE_BINARY_DIR}/readme.txt ${stage}/readme.txt
  COMMAND ${to_windows_text} ${VORMIX1_MANUAL} ${stage}/vormix1.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/examples/steel.dat ${stage}/steel.dat
  DEPENDS vormix1 ${CMAKE_BINARY_DIR}/readme.txt ${VORMIX1_MANUAL} examples/steel.dat packaging/windows/windows_text.sh
  VERBATIM)
set(VORMIX1_ZIP ${CMAKE_BINARY_DIR}/vormix1-${PROJECT_VERSION}-windows.zip)
# The same bytes from the same files: each dated the release's day (zip keeps
# local times: in UTC), named one by one in a fixed order, and no extra fields,
# whose access and change times no build can fix.
find_program(ZIP zip)
set(zip_files)
foreach(file readme.txt steel.dat vormix1.exe vormix1.txt)
  list(APPEND zip_files vormix1-${PROJECT_VERSION}/${file})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/zip) # dated copies there: the stage keeps its times
add_custom_command(OUTPUT ${VORMIX1_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VORMIX1_ZIP} ${CMAKE_BINARY_DIR}/zip/vormix1-${PROJECT_VERSION}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${stage} ${CMAKE_BINARY_DIR}/zip/vormix1-${PROJECT_VERSION}
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -d "${VORMIX1_RELEASE_DATE} 00:00:00" ${zip_files}
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D ${VORMIX1_ZIP} ${zip_files}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
  DEPENDS ${stage}/vormix1.exe ${stage}/readme.txt ${stage}/vormix1.txt ${stage}/steel.dat VERBATIM)
find_program(MAKENSIS makensis)
set(nsis ${CMAKE_SOURCE_DIR}/packaging/windows)
set(makensis ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DICON=${VORMIX1_ICON})
set(VORMIX1_UNINSTALLER ${CMAKE_BINARY_DIR}/uninstall.exe)
add_custom_command(OUTPUT ${VORMIX1_UNINSTALLER}
  COMMAND ${makensis} -DOUTFILE=${VORMIX1_UNINSTALLER} ${nsis}/uninstall.nsi
  DEPENDS ${nsis}/uninstall.nsi ${nsis}/common.nsh ${VORMIX1_ICON} VERBATIM)
set(VORMIX1_INSTALLER ${CMAKE_BINARY_DIR}/vormix1-${PROJECT_VERSION}-setup.exe)
add_custom_command(OUTPUT ${VORMIX1_INSTALLER}
  COMMAND ${makensis} -DVERSION_QUAD=${VORMIX1_VERSION_QUAD} -DFILES=${stage} -DUNINSTALLER=${VORMIX1_UNINSTALLER}
          -DOUTFILE=${VORMIX1_INSTALLER} ${nsis}/vormix1.nsi
  DEPENDS ${stage}/vormix1.exe ${stage}/readme.txt ${stage}/vormix1.txt ${stage}/steel.dat ${VORMIX1_UNINSTALLER}
          ${nsis}/vormix1.nsi ${nsis}/common.nsh ${VORMIX1_ICON} VERBATIM)
add_custom_target(vormix1_packages ALL DEPENDS ${VORMIX1_ZIP} ${VORMIX1_INSTALLER})
