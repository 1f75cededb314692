# Builds the MSI with wixl: the target `msi` of the Windows build runs it.
#
#   cmake -DWXS=... -DEXE=... -DICO=... -DVERSION=2.0.0.5 -DOUTPUT=....msi -DSTAGE=DIR
#         -DWIXL=... -DMSIINFO=... -DMSIBUILD=... [-DSTRIP=...] [-DARCH=x64|x86]
#         [-DHELP_URL=... -DABOUT_URL=... -DCONTACT=...]
#         [-DOSSLSIGNCODE=... -DSIGN_PKCS12=FILE [-DSIGN_TIMESTAMP_URL=URL] | -DSIGN_COMMAND_FILE=FILE]
#         -P build_msi.cmake
#
# wixl takes sources only by paths relative to the current folder, so the
# files are staged in STAGE first; the program there stripped, with STRIP,
# unless it carries a signature already (signed after its build): strip would
# drop the signature's bytes and leave the header's Security Directory
# pointing past the file's end, a file that no longer verifies. Such a
# program is packed exactly as it is, and not signed again.
#
# HELP_URL, ABOUT_URL and CONTACT are the Add/Remove Programs links; each one
# empty is left out of the package (no placeholder is ever shown).
#
# The MSI's File table gets the program's version and language from the
# program's own version record, so that Windows Installer treats it as the
# versioned file it is.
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
# Signing, after staging (and stripping) and before wixl packs the .exe, then
# on the MSI once it is complete; two ways:
#   - SIGN_PKCS12: with osslsigncode and a PKCS#12 file; the password is read
#     from the environment's KRI_SIGN_PASSWORD and given to osslsigncode in a
#     file that only this user can read, never on a command line.
#   - SIGN_COMMAND_FILE: a file holding the organisation's own signing command
#     (KRI_SIGN_COMMAND), one command line in the host's quoting. It is run in
#     STAGE once for each file to sign; <FILE> in it is the file. A command
#     that writes the signed file elsewhere names that place <SIGNED>, which
#     then replaces the file; without <FILE>, the file is the last argument.
# Either way a file that comes back without a signature fails the build.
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
    fail("${ARGN} failed (${rc}):\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()
# fail(MESSAGE): stops the build, leaving no password file behind.
function(fail message)
  if(pass_file)
    file(REMOVE "${pass_file}")
  endif()
  message(FATAL_ERROR "${message}")
endfunction()

kri_msi_version("${VERSION}" product_version)

# le_number(FILE OFFSET BYTES VAR): the little-endian number of BYTES bytes at OFFSET in FILE (0 past its end).
function(le_number file offset bytes var)
  file(READ "${file}" hex OFFSET ${offset} LIMIT ${bytes} HEX)
  set(number "0")
  string(LENGTH "${hex}" length)
  while(length GREATER 0)
    math(EXPR length "${length} - 2")
    string(SUBSTRING "${hex}" ${length} 2 byte)
    string(APPEND number "${byte}")
  endwhile()
  math(EXPR number "0x${number}")
  set(${var} ${number} PARENT_SCOPE)
endfunction()
# pe_signed(FILE VAR): VAR is true when the PE file FILE has an Authenticode signature: a non-empty Security
# Directory (data directory 4 of the optional header, which starts 24 bytes into the PE header; its data
# directories 96 bytes further in a PE32 file, 112 in a PE32+ one).
function(pe_signed file var)
  le_number("${file}" 60 4 pe)
  le_number("${file}" ${pe} 4 signature)
  if(NOT signature EQUAL 0x4550)
    message(FATAL_ERROR "build_msi.cmake: ${file} is not a PE file")
  endif()
  math(EXPR optional "${pe} + 24")
  le_number("${file}" ${optional} 2 magic)
  if(magic EQUAL 0x20b)
    math(EXPR security_size "${optional} + 112 + 4 * 8 + 4")
  else()
    math(EXPR security_size "${optional} + 96 + 4 * 8 + 4")
  endif()
  le_number("${file}" ${security_size} 4 size)
  if(size GREATER 0)
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(SIGN_PKCS12 AND SIGN_COMMAND_FILE)
  message(FATAL_ERROR "build_msi.cmake: SIGN_PKCS12 and SIGN_COMMAND_FILE are two ways of signing: give one")
endif()
if(SIGN_COMMAND_FILE)
  file(READ "${SIGN_COMMAND_FILE}" sign_command_line)
  string(STRIP "${sign_command_line}" sign_command_line)
  # A semicolon in the command (a PKCS#11 URI has them) stays part of its argument.
  string(REPLACE ";" "\\;" sign_command_line "${sign_command_line}")
  separate_arguments(sign_command NATIVE_COMMAND "${sign_command_line}")
  if(NOT sign_command)
    message(FATAL_ERROR "build_msi.cmake: the signing command in ${SIGN_COMMAND_FILE} is empty")
  endif()
endif()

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
# sign(FILE): FILE (in STAGE) signed in place, by SIGN_PKCS12 or by the signing command.
function(sign file)
  file(REMOVE "${STAGE}/${file}.signed")
  if(SIGN_PKCS12)
    set(ts "")
    if(SIGN_TIMESTAMP_URL)
      set(ts -ts "${SIGN_TIMESTAMP_URL}")
    endif()
    run("${OSSLSIGNCODE}" sign -pkcs12 "${SIGN_PKCS12}" -readpass "${pass_file}" -h sha256
        -n "Repair indexes" ${ts} -in "${file}" -out "${file}.signed")
  else()
    # The paths as the host's programs take them (signtool on a Windows host: backslashes).
    file(TO_NATIVE_PATH "${STAGE}/${file}" in_path)
    file(TO_NATIVE_PATH "${STAGE}/${file}.signed" out_path)
    set(command "")
    set(names_file FALSE)
    foreach(arg IN LISTS sign_command)
      if(arg MATCHES "<FILE>|<SIGNED>")
        set(names_file TRUE)
      endif()
      string(REPLACE "<FILE>" "${in_path}" arg "${arg}")
      string(REPLACE "<SIGNED>" "${out_path}" arg "${arg}")
      string(REPLACE ";" "\\;" arg "${arg}")
      list(APPEND command "${arg}")
    endforeach()
    if(NOT names_file)
      list(APPEND command "${in_path}")
    endif()
    execute_process(COMMAND ${command} WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      fail("build_msi.cmake: the signing command (KRI_SIGN_COMMAND) failed on ${file} (${rc}):\n${out}${err}")
    endif()
  endif()
  if(EXISTS "${STAGE}/${file}.signed")
    file(RENAME "${STAGE}/${file}.signed" "${STAGE}/${file}")
  endif()
  # The file must come back signed: a command that wrote its result elsewhere, or signed nothing, fails here.
  if(file MATCHES "\\.exe$")
    pe_signed("${STAGE}/${file}" signed)
  else()
    run("${MSIINFO}" streams "${file}")
    string(FIND "${run_output}" "DigitalSignature" at)
    if(at EQUAL -1)
      set(signed FALSE)
    else()
      set(signed TRUE)
    endif()
  endif()
  if(NOT signed)
    fail("build_msi.cmake: ${file} carries no signature after signing")
  endif()
endfunction()

# exe_version(FILE VERSION_VAR LANGUAGE_VAR): the file version of the program's version record (its
# VS_FIXEDFILEINFO, found by its signature 0xFEEF04BD) and the language of its Translation value, in decimal.
function(exe_version file version_var language_var)
  file(READ "${file}" hex HEX)
  set(from 0)
  while(TRUE)
    string(SUBSTRING "${hex}" ${from} -1 rest)
    string(FIND "${rest}" "bd04effe" at)
    if(at EQUAL -1)
      fail("build_msi.cmake: ${file} has no version record")
    endif()
    math(EXPR at "${from} + ${at}")
    math(EXPR odd "${at} % 2")
    if(odd EQUAL 0)
      break()
    endif()
    math(EXPR from "${at} + 1")
  endwhile()
  math(EXPR ms "${at} / 2 + 8")
  math(EXPR ls "${at} / 2 + 12")
  le_number("${file}" ${ms} 4 ms)
  le_number("${file}" ${ls} 4 ls)
  math(EXPR major "${ms} >> 16")
  math(EXPR minor "${ms} & 0xffff")
  math(EXPR build "${ls} >> 16")
  math(EXPR revision "${ls} & 0xffff")
  set(${version_var} "${major}.${minor}.${build}.${revision}" PARENT_SCOPE)
  # "Translation" in UTF-16 and its terminator, then its value 32-bit aligned: language, code page.
  string(FIND "${hex}" "5400720061006e0073006c006100740069006f006e000000" at)
  if(at EQUAL -1)
    fail("build_msi.cmake: ${file} has a version record without a Translation")
  endif()
  math(EXPR value "(${at} / 2 + 24 + 3) / 4 * 4")
  le_number("${file}" ${value} 2 language)
  set(${language_var} ${language} PARENT_SCOPE)
endfunction()

pe_signed("${STAGE}/${exe_name}" exe_signed_before)
if(exe_signed_before)
  message(STATUS "${exe_name} carries a signature: packed as it is, neither stripped nor signed again")
else()
  if(STRIP)
    run("${STRIP}" "${exe_name}")
  endif()
  if(SIGN_PKCS12 OR SIGN_COMMAND_FILE)
    sign("${exe_name}")
  endif()
endif()
exe_version("${STAGE}/${exe_name}" file_version file_language)
run("${WIXL}" -a "${ARCH}" -D "Version=${product_version}" -D "Release=${VERSION}" -D "HelpLink=${HELP_URL}"
    -D "AboutLink=${ABOUT_URL}" -D "Contact=${CONTACT}" -o package.msi installer.wxs)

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

# The program's version and language in its File row (wixl leaves both empty): File, Component_, FileName, FileSize,
# Version, Language, Attributes, Sequence.
patch_table(File "(\nProgram\\.exe\t[^\t\n]*\t[^\t\n]*\t[0-9]+)\t\t\t" "\\1\t${file_version}\t${file_language}\t"
  "program file row")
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
if(SIGN_PKCS12 OR SIGN_COMMAND_FILE)
  sign(package.msi)
endif()
if(SIGN_PKCS12)
  file(REMOVE "${pass_file}")
endif()

file(COPY_FILE "${STAGE}/package.msi" "${OUTPUT}")
message(STATUS "Built ${OUTPUT}")
