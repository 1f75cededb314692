# Builds the MSI with wixl: the target `msi` of the Windows build runs it.
#
#   cmake -DWXS=... -DEXE=... -DICO=... -DVERSION=2.0.0.5 -DOUTPUT=....msi -DSTAGE=DIR
#         -DWIXL=... -DMSIINFO=... -DMSIBUILD=... [-DSTRIP=...] -P build_msi.cmake
#
# wixl takes sources only by paths relative to the current folder, so the
# files are staged in STAGE first; the program there stripped, with STRIP.
#
# Windows Installer compares only the first three fields of a version to
# find an older installation (2.0.0.4 and 2.0.0.5 are both 2.0.0), and wixl
# has no AllowSameVersionUpgrades. So the row of the Upgrade table that
# finds older versions is made to take its maximum inclusively (attributes
# 513 instead of 1), as that option does: an installation of the same first
# three fields is replaced as well, and a newer one is still refused.
cmake_minimum_required(VERSION 3.21)

foreach(var WXS EXE ICO VERSION OUTPUT STAGE WIXL MSIINFO MSIBUILD)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "build_msi.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
get_filename_component(exe_name "${EXE}" NAME)
file(COPY_FILE "${EXE}" "${STAGE}/${exe_name}")
file(COPY_FILE "${ICO}" "${STAGE}/kelvarin-repair-indexes.ico")
file(COPY_FILE "${WXS}" "${STAGE}/installer.wxs")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

if(STRIP)
  run("${STRIP}" "${exe_name}")
endif()
run("${WIXL}" -a x64 -D "Version=${VERSION}" -o package.msi installer.wxs)

run("${MSIINFO}" export package.msi Upgrade)
string(REGEX REPLACE "\t1\t\tWIX_UPGRADE_DETECTED" "\t513\t\tWIX_UPGRADE_DETECTED" upgrade "${run_output}")
if(upgrade STREQUAL run_output)
  message(FATAL_ERROR "build_msi.cmake: no Upgrade row for older versions in what wixl made:\n${run_output}")
endif()
file(WRITE "${STAGE}/Upgrade.idt" "${upgrade}")
run("${MSIBUILD}" package.msi -i Upgrade.idt)

file(COPY_FILE "${STAGE}/package.msi" "${OUTPUT}")
message(STATUS "Built ${OUTPUT}")
