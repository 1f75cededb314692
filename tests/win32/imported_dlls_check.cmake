# The program is one self-contained .exe: every DLL it imports is one of
# Windows' own, none of the compiler's runtime (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll) that an installer would have to
# ship beside it.
#
#   cmake -DOBJDUMP=... -DEXE=... -P imported_dlls_check.cmake
cmake_minimum_required(VERSION 3.21)
set(windows_dlls kernel32.dll user32.dll gdi32.dll comctl32.dll uxtheme.dll msvcrt.dll odbc32.dll odbccp32.dll advapi32.dll shell32.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${EXE}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed (${rc})")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "objdump lists no imported DLL for ${EXE}")
endif()
set(foreign "")
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  message(STATUS "imports ${dll}")
  if(NOT lower IN_LIST windows_dlls)
    list(APPEND foreign "${dll}")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${EXE} needs DLLs that are not Windows' own: ${foreign}")
endif()
