# Builds the MSI with wixl: the target `msi` of the Windows build runs it.
#
#   cmake -DWXS=... -DEXE=... -DICO=... -DVERSION=2.0.0.5 -DOUTPUT=....msi -DSTAGE=DIR
#         -DWIXL=... -DMSIINFO=... -DMSIBUILD=... [-DSTRIP=...] [-DARCH=x64|x86]
#         [-DOSSLSIGNCODE=... -DSIGN_PKCS12=FILE [-DSIGN_TIMESTAMP_URL=URL]] -P build_msi.cmake
#
# wixl takes sources only by paths relative to the current folder, so the
# files are staged in STAGE first; the program there stripped, with STRIP.
#
# VERSION is the release's four-field version; the MSI's ProductVersion is
# made from it (msi_version.cmake) so that its first three fields, the only
# ones Windows Installer compares, differ between any two releases.
#
# The Upgrade table: wixl's MajorUpgrade makes a row that finds older
# versions (maximum exclusive) and one that finds newer ones, whose finding
# refuses the installation with DowngradeErrorMessage (a launch condition,
# exit status 1603). wixl has no AllowSameVersionUpgrades, so the first row's
# maximum is made inclusive (attributes 513 instead of 1), as that option
# does: a rebuild of the same release replaces the installed one instead of
# being a second entry. That is safe only because no two releases share a
# ProductVersion; a newer release is still found by the second row only.
#
# Signing: with SIGN_PKCS12, the staged .exe is signed before wixl packs it and
# the MSI after it is complete, with osslsigncode; the password is read from
# the environment's KRI_SIGN_PASSWORD and given to osslsigncode in a file
# that only this user can read, never on a command line.
cmake_minimum_required(VERSION 3.21)

include(${CMAKE_CURRENT_LIST_DIR}/msi_version.cmake)
if(NOT ARCH)
  set(ARCH x64)
endif()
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

kri_msi_version("${VERSION}" product_version)

if(SIGN_PKCS12)
  if(NOT OSSLSIGNCODE)
    message(FATAL_ERROR "build_msi.cmake: SIGN_PKCS12 is set but OSSLSIGNCODE is not")
  endif()
  if(NOT DEFINED ENV{KRI_SIGN_PASSWORD})
    message(FATAL_ERROR "build_msi.cmake: signing with ${SIGN_PKCS12} needs its password in KRI_SIGN_PASSWORD")
  endif()
  set(pass_file "${STAGE}/sign.pass")
  file(WRITE "${pass_file}" "")
  file(CHMOD "${pass_file}" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE "${pass_file}" "$ENV{KRI_SIGN_PASSWORD}")
endif()
# sign(FILE): FILE signed in place.
function(sign file)
  set(ts "")
  if(SIGN_TIMESTAMP_URL)
    set(ts -ts "${SIGN_TIMESTAMP_URL}")
  endif()
  run("${OSSLSIGNCODE}" sign -pkcs12 "${SIGN_PKCS12}" -readpass "${pass_file}" -h sha256
      -n "Repair indexes" ${ts} -in "${file}" -out "${file}.signed")
  file(RENAME "${STAGE}/${file}.signed" "${STAGE}/${file}")
endfunction()

if(STRIP)
  run("${STRIP}" "${exe_name}")
endif()
if(SIGN_PKCS12)
  sign("${exe_name}")
endif()
run("${WIXL}" -a "${ARCH}" -D "Version=${product_version}" -D "Release=${VERSION}" -o package.msi installer.wxs)

# patch_table(TABLE REGEX REPLACEMENT WHAT): the table as wixl made it, with REGEX replaced; fails when REGEX is
# not there (WHAT names it).
function(patch_table table regex replacement what)
  run("${MSIINFO}" export package.msi ${table})
  string(REGEX REPLACE "${regex}" "${replacement}" patched "${run_output}")
  if(patched STREQUAL run_output)
    message(FATAL_ERROR "build_msi.cmake: no ${what} in the ${table} table wixl made:\n${run_output}")
  endif()
  file(WRITE "${STAGE}/${table}.idt" "${patched}")
  run("${MSIBUILD}" package.msi -i ${table}.idt)
endfunction()

patch_table(Upgrade "\t1\t\tWIX_UPGRADE_DETECTED" "\t513\t\tWIX_UPGRADE_DETECTED" "row for older versions")
run("${MSIINFO}" export package.msi Upgrade)
if(NOT run_output MATCHES "\t${product_version}\t\t\t2\t\tWIX_DOWNGRADE_DETECTED")
  message(FATAL_ERROR "build_msi.cmake: no Upgrade row that finds newer versions in what wixl made:\n${run_output}")
endif()
# The minimum Windows: wixl takes no <Condition> of a product, so the launch condition is added here. The build
# number is KRI_WINDOWS_BUILD, the .wxs's RegistrySearch (Windows Installer says 6.3 for every Windows since 8.1).
set(min_windows "Installed OR (VersionNT >= 603 AND KRI_WINDOWS_BUILD >= 14393)")
set(min_windows_message "KelvarinRepairIndexes needs Windows 10 version 1607 (build 14393) or later, ")
string(APPEND min_windows_message "or Windows Server 2016 or later.")
patch_table(LaunchCondition "(NOT WIX_DOWNGRADE_DETECTED\t[^\n]*\n)" "\\1${min_windows}\t${min_windows_message}\n"
  "downgrade condition")
# ARPINSTALLLOCATION is set once costing has resolved INSTALLDIR, before the product is registered: wixl makes the
# action deferred (2048) and puts it after InstallFinalize, where its value reaches nothing.
patch_table(CustomAction "SetInstallLocation\t2099\t" "SetInstallLocation\t51\t" "SetInstallLocation action")
patch_table(InstallExecuteSequence "SetInstallLocation\t\t[0-9]+" "SetInstallLocation\t\t1001"
  "SetInstallLocation step")
if(SIGN_PKCS12)
  sign(package.msi)
  file(REMOVE "${pass_file}")
endif()

file(COPY_FILE "${STAGE}/package.msi" "${OUTPUT}")
message(STATUS "Built ${OUTPUT}")
