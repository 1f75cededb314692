# Installs only the desktop-integration component into a scratch DESTDIR and
# checks that exactly the expected files land there, and that they point at
# each other: the .desktop's Icon= names the installed PNG, and the metainfo's
# launchable names the installed .desktop.
#
# Inputs: BUILD_DIR, DEST, COMPONENT, DATADIR, PNG (the generated PNG).

file(REMOVE_RECURSE "${DEST}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${DEST}"
          ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr --component "${COMPONENT}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(share "usr/${DATADIR}")
set(desktop "${share}/applications/kelvarin-repair-indexes.desktop")
set(icon "${share}/icons/hicolor/32x32/apps/kelvarin-repair-indexes.png")
set(metainfo "${share}/metainfo/kelvarin-repair-indexes.metainfo.xml")

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${DEST}" "${DEST}/*")
list(SORT installed)
set(expected "${desktop}" "${icon}" "${metainfo}")
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${PNG}" "${DEST}/${icon}"
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the installed icon is not the generated PNG")
endif()

file(STRINGS "${DEST}/${desktop}" icon_key REGEX "^Icon=")
if(NOT icon_key STREQUAL "Icon=kelvarin-repair-indexes")
  message(FATAL_ERROR "the .desktop file says '${icon_key}', which is not the installed icon")
endif()
file(READ "${DEST}/${metainfo}" metainfo_text)
if(NOT metainfo_text MATCHES "<launchable type=\"desktop-id\">kelvarin-repair-indexes.desktop</launchable>")
  message(FATAL_ERROR "the metainfo does not launch the installed .desktop file")
endif()
