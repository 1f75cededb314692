# What the program file carries besides its code: the icon (id 1, which
# Explorer shows), the version record of the project's version, the dialog
# "Repair indexes", and the manifest asking for the themed common controls
# and per-monitor DPI awareness.
#
#   cmake -DWINDRES=... -DEXE=... -DVERSION=2.0.0.5 -P exe_resources_check.cmake
cmake_minimum_required(VERSION 3.21)

execute_process(COMMAND "${WINDRES}" -i "${EXE}" -O rc OUTPUT_VARIABLE rc_text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${WINDRES} -i ${EXE} -O rc failed (${rc})")
endif()
string(REPLACE "." ", " version_commas "${VERSION}")
set(missing "")
foreach(expected
    "1 14 /* RT_GROUP_ICON */"
    "1 VERSIONINFO"
    "FILEVERSION ${version_commas}"
    "PRODUCTVERSION ${version_commas}"
    "VALUE \"ProductName\", \"KelvarinRepairIndexes\""
    "100 DIALOGEX"
    "CAPTION \"Repair indexes\""
    "1 24 /* RT_MANIFEST */")
  string(FIND "${rc_text}" "${expected}" at)
  if(at EQUAL -1)
    list(APPEND missing "${expected}")
  endif()
endforeach()

file(STRINGS "${EXE}" manifest REGEX "Common-Controls|dpiAwareness|assemblyIdentity")
foreach(expected "Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"" "PerMonitorV2"
                 "name=\"Kelvarin.KelvarinRepairIndexes\" version=\"${VERSION}\"")
  string(FIND "${manifest}" "${expected}" at)
  if(at EQUAL -1)
    list(APPEND missing "manifest: ${expected}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${EXE} lacks: ${missing}")
endif()
