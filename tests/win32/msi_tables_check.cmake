# The tables of the MSI that decide how it installs, read back with
# msiinfo export: the ProductVersion made from the release, the UpgradeCode
# and the folder of its bitness, the Upgrade rows (older and same versions
# replaced, newer ones found, and then refused by a launch condition), the
# minimum Windows, the product's name with its bitness, the program's
# version and language in its File row, and the Add/Remove Programs
# properties: each link exactly as configured, and none where it is empty.
#
#   cmake -DMSIINFO=... -DMSI=... -DPRODUCT_VERSION=2.0.5 -DUPGRADE_CODE=... -DBITS=64|32
#         -DFILE_VERSION=2.0.0.5 [-DHELP_URL=... -DABOUT_URL=... -DCONTACT=...] -P msi_tables_check.cmake
cmake_minimum_required(VERSION 3.21)

function(table name out)
  execute_process(COMMAND "${MSIINFO}" export "${MSI}" ${name} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msiinfo export ${MSI} ${name} failed (${rc})")
  endif()
  string(REPLACE "\r" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(missing "")
# expect(TABLE-TEXT-VARIABLE REGEX WHAT): WHAT is missing unless the table matches REGEX.
function(expect text regex what)
  if(NOT "${${text}}" MATCHES "${regex}")
    list(APPEND missing "${what}")
    set(missing "${missing}" PARENT_SCOPE)
  endif()
endfunction()

if(BITS EQUAL 64)
  set(folder ProgramFiles64Folder)
else()
  set(folder ProgramFilesFolder)
endif()
set(code "{${UPGRADE_CODE}}")

table(Property property)
expect(property "\nProductVersion\t${PRODUCT_VERSION}\n" "ProductVersion ${PRODUCT_VERSION}")
expect(property "\nUpgradeCode\t${code}\n" "UpgradeCode ${code}")
expect(property "\nARPNOMODIFY\t1\n" "ARPNOMODIFY 1")
expect(property "\nProductName\tKelvarinRepairIndexes \\(${BITS}-bit\\)\n" "ProductName KelvarinRepairIndexes (${BITS}-bit)")
foreach(link ARPHELPLINK=HELP_URL ARPURLINFOABOUT=ABOUT_URL ARPCONTACT=CONTACT)
  string(REGEX REPLACE "=.*" "" name "${link}")
  string(REGEX REPLACE ".*=" "" var "${link}")
  string(FIND "${property}" "\n${name}\t" at)
  if("${${var}}" STREQUAL "")
    if(NOT at EQUAL -1)
      list(APPEND missing "no ${name}, since ${var} is empty")
    endif()
  else()
    string(FIND "${property}" "\n${name}\t${${var}}\n" at)
    if(at EQUAL -1)
      list(APPEND missing "${name} ${${var}}")
    endif()
  endif()
endforeach()

# The program's row: File, Component_, FileName, FileSize, Version, Language.
table(File files)
expect(files "\nProgram\\.exe\tProgram\t[^\t\n]*KelvarinRepairIndexes\\.exe\t[0-9]+\t${FILE_VERSION}\t1033\t"
       "the program's File row with version ${FILE_VERSION}, language 1033")

table(Upgrade upgrade)
# Older versions and the same one (maximum inclusive: 513) are replaced; newer ones only detected (2).
expect(upgrade "\n${code}\t\t${PRODUCT_VERSION}\t\t513\t\tWIX_UPGRADE_DETECTED\n" "Upgrade row for older versions")
expect(upgrade "\n${code}\t${PRODUCT_VERSION}\t\t\t2\t\tWIX_DOWNGRADE_DETECTED\n" "Upgrade row for newer versions")
string(REGEX MATCHALL "\n{[^\n]+" rows "${upgrade}")
list(LENGTH rows row_count)
if(NOT row_count EQUAL 2)
  list(APPEND missing "exactly two Upgrade rows (has ${row_count})")
endif()

table(LaunchCondition launch)
expect(launch "\nNOT WIX_DOWNGRADE_DETECTED\tA newer version of [^\n]+ is already installed" "the downgrade refusal")
expect(launch "\nInstalled OR \\(VersionNT >= 603 AND KRI_WINDOWS_BUILD >= 14393\\)\t[^\n]*Windows 10 version 1607"
       "the minimum Windows")
table(RegLocator locator)
expect(locator "\tSOFTWARE\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\tCurrentBuildNumber\t" "the build-number search")

table(Directory directory)
expect(directory "\nINSTALLDIR\t${folder}\tKelvarinRepairIndexes\n" "INSTALLDIR in ${folder}")

# InstallLocation: set immediately (51), after costing and before the product is registered (6100).
table(CustomAction action)
expect(action "\nSetInstallLocation\t51\tARPINSTALLLOCATION\t\\[INSTALLDIR\\]" "the InstallLocation action")
table(InstallExecuteSequence sequence)
if(sequence MATCHES "\nSetInstallLocation\t\t([0-9]+)\n")
  if(CMAKE_MATCH_1 LESS_EQUAL 1000 OR CMAKE_MATCH_1 GREATER_EQUAL 6100)
    list(APPEND missing "SetInstallLocation between CostFinalize and RegisterProduct (at ${CMAKE_MATCH_1})")
  endif()
else()
  list(APPEND missing "SetInstallLocation in InstallExecuteSequence")
endif()

if(missing)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "${MSI} lacks:\n  ${missing}")
endif()
