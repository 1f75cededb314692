# What the program file carries besides its code: the icon (id 1, which
# Explorer shows), the version record of the project's version with the
# strings Explorer's Details and Task Manager show, the dialog "Repair
# indexes", and the manifest asking for the themed common controls and
# per-monitor DPI awareness; with OBJDUMP, the header's subsystem and
# operating system version 10.0 (the minimum Windows, README).
#
#   cmake -DWINDRES=... -DEXE=... -DVERSION=2.0.0.5 -DCOMPANY=... -DCOPYRIGHT=... [-DOBJDUMP=...]
#         -P exe_resources_check.cmake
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
    "VALUE \"FileDescription\", \"Repair indexes\""
    "VALUE \"CompanyName\", \"${COMPANY}\""
    "VALUE \"LegalCopyright\", \"${COPYRIGHT}\""
    "VALUE \"FileVersion\", \"${VERSION_TEXT}\""
    "VALUE \"InternalName\", \"Kelvarin Repair Indexes\""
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
if(OBJDUMP)
  execute_process(COMMAND "${OBJDUMP}" -p "${EXE}" OUTPUT_VARIABLE header RESULT_VARIABLE rc)
  foreach(field MajorSubsystemVersion MajorOSystemVersion)
    if(NOT header MATCHES "${field}[ \t]+10\n")
      list(APPEND missing "${field} 10")
    endif()
  endforeach()
endif()
if(missing)
  message(FATAL_ERROR "${EXE} lacks: ${missing}")
endif()
