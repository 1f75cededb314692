# What the program file carries besides its code: the icon (id 1, which
# Explorer shows), the version record of the project's version with the
# strings Explorer's Details and Task Manager show, the dialog "Repair
# indexes", and the manifest asking for the themed common controls and
# per-monitor DPI awareness, whose own identity names the architecture of
# the program's header (x86 for PE32 i386, amd64 for PE32+ x86-64); with OBJDUMP, the header's subsystem and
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

# le_number(OFFSET BYTES VAR): the little-endian number of BYTES bytes at OFFSET in the program file.
function(le_number offset bytes var)
  file(READ "${EXE}" hex OFFSET ${offset} LIMIT ${bytes} HEX)
  set(number "")
  foreach(at RANGE 0 ${bytes})
    if(at LESS bytes)
      math(EXPR from "2 * ${at}")
      string(SUBSTRING "${hex}" ${from} 2 byte)
      string(PREPEND number "${byte}")
    endif()
  endforeach()
  math(EXPR number "0x${number}")
  set(${var} ${number} PARENT_SCOPE)
endfunction()
le_number(60 4 pe_offset)
math(EXPR machine_offset "${pe_offset} + 4")
le_number(${machine_offset} 2 machine)
if(machine EQUAL 0x14c)
  set(arch x86)
elseif(machine EQUAL 0x8664)
  set(arch amd64)
else()
  message(FATAL_ERROR "${EXE}: a PE header of machine ${machine}, neither i386 nor x86-64")
endif()

file(STRINGS "${EXE}" manifest REGEX "Common-Controls|dpiAwareness|assemblyIdentity|processorArchitecture")
string(JOIN " " manifest ${manifest})
foreach(expected "Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"" "PerMonitorV2")
  string(FIND "${manifest}" "${expected}" at)
  if(at EQUAL -1)
    list(APPEND missing "manifest: ${expected}")
  endif()
endforeach()
set(identity "name=\"Kelvarin.KelvarinRepairIndexes\" version=\"${VERSION}\"")
if(NOT manifest MATCHES "${identity}[ \t]+processorArchitecture=\"([^\"]*)\"")
  list(APPEND missing "manifest: ${identity} with a processorArchitecture")
elseif(NOT CMAKE_MATCH_1 STREQUAL arch)
  list(APPEND missing "manifest: processorArchitecture=\"${arch}\" (it says \"${CMAKE_MATCH_1}\")")
endif()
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
