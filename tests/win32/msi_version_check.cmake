# The MSI ProductVersion of each release (packaging/windows/msi_version.cmake):
# a table of releases in the order they ship, each with the ProductVersion
# it must get; those must order as the releases do, by their first three
# fields (all that Windows Installer compares). Versions that no
# ProductVersion can order are refused.
#
#   cmake -P msi_version_check.cmake                   the whole table
#   cmake -DONE=VERSION -P msi_version_check.cmake     maps VERSION only (a refused one fails)
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/windows/msi_version.cmake)

if(DEFINED ONE)
  kri_msi_version("${ONE}" mapped)
  message(STATUS "${ONE} -> ${mapped}")
  return()
endif()

# In release order: the fourth field alone, its roll-over into the third, the
# largest fields there are, and leading zeros.
set(releases
  "1.9.65.535=1.9.65535"
  "2.0.0.1=2.0.1"
  "2.0.0.5=2.0.5"
  "2.0.0.6=2.0.6"
  "2.0.0.999=2.0.999"
  "2.0.1.0=2.0.1000"
  "2.0.1.10=2.0.1010"
  "2.0.2.0=2.0.2000"
  "2.1.0.0=2.1.0"
  "2.01.0.07=2.1.7"
  "255.255.65.535=255.255.65535")
set(failures "")
set(previous "")
foreach(entry IN LISTS releases)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 release)
  list(GET pair 1 expected)
  kri_msi_version("${release}" mapped)
  if(NOT mapped STREQUAL expected)
    list(APPEND failures "${release} -> ${mapped}, expected ${expected}")
  endif()
  if(previous AND NOT mapped VERSION_GREATER_EQUAL previous)
    list(APPEND failures "${release} (${mapped}) does not follow ${previous}")
  endif()
  set(previous "${mapped}")
endforeach()

foreach(refused 2.0.0.1000 2.0.66.0 2.0.65.536 256.0.0.0 2.0.0 2.0.0.5.1 2.0.0.x)
  execute_process(COMMAND ${CMAKE_COMMAND} -DONE=${refused} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0)
    list(APPEND failures "${refused} was mapped, not refused")
  elseif(NOT err MATCHES "msi_version: ")
    list(APPEND failures "${refused} failed without saying why: ${err}")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "ProductVersion mapping:\n  ${failures}")
endif()
