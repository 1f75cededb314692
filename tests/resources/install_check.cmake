# Installs only the desktop-integration component into a scratch DESTDIR and
# checks that exactly the expected files land there, and that they point at
# each other: the .desktop's Icon= names the installed PNG, and the metainfo's
# launchable names the installed .desktop.
#
# Inputs: BUILD_DIR, DEST, COMPONENT, DATADIR, THEME_ICONS (the generated
# PNGs of the icon theme as "<size>=<path>|...").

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
set(metainfo "${share}/metainfo/kelvarin-repair-indexes.metainfo.xml")
string(REPLACE "|" ";" theme_icons "${THEME_ICONS}")
set(expected "${desktop}" "${metainfo}")
set(sizes "")
foreach(entry IN LISTS theme_icons)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 size)
  list(GET entry 1 generated)
  list(APPEND sizes ${size})
  set(icon_${size} "${share}/icons/hicolor/${size}x${size}/apps/kelvarin-repair-indexes.png")
  set(generated_${size} "${generated}")
  list(APPEND expected "${icon_${size}}")
endforeach()
list(SORT sizes COMPARE NATURAL)
if(NOT sizes STREQUAL "16;32;48;64;128")
  message(FATAL_ERROR "the icon theme has the sizes ${sizes}, not 16, 32, 48, 64 and 128")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${DEST}" "${DEST}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

foreach(size IN LISTS sizes)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${generated_${size}}" "${DEST}/${icon_${size}}"
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the installed ${size} px icon is not the generated PNG")
  endif()
endforeach()

file(STRINGS "${DEST}/${desktop}" icon_key REGEX "^Icon=")
if(NOT icon_key STREQUAL "Icon=kelvarin-repair-indexes")
  message(FATAL_ERROR "the .desktop file says '${icon_key}', which is not the installed icon")
endif()
file(READ "${DEST}/${metainfo}" metainfo_text)
if(NOT metainfo_text MATCHES "<launchable type=\"desktop-id\">kelvarin-repair-indexes.desktop</launchable>")
  message(FATAL_ERROR "the metainfo does not launch the installed .desktop file")
endif()
