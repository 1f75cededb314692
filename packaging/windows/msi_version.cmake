# The MSI ProductVersion of a four-field release version.
#
# Windows Installer orders products by the first three fields of
# ProductVersion only (major <= 255, minor <= 255, build <= 65535), so the
# releases 2.0.0.5 and 2.0.0.6 would be the same product version. The
# program's own version (its version record) keeps all four fields; the
# installer's is
#
#   MAJOR.MINOR.(PATCH * 1000 + TWEAK)      2.0.0.5 -> 2.0.5, 2.0.1.0 -> 2.0.1000
#
# which orders every release whose TWEAK is below 1000 (and PATCH * 1000 +
# TWEAK at most 65535). Any other version is refused, so that no release can
# sort wrongly.
function(kri_msi_version version out_var)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "msi_version: '${version}' is not a four-field version MAJOR.MINOR.PATCH.TWEAK")
  endif()
  set(major ${CMAKE_MATCH_1})
  set(minor ${CMAKE_MATCH_2})
  set(patch ${CMAKE_MATCH_3})
  set(tweak ${CMAKE_MATCH_4})
  math(EXPR build "${patch} * 1000 + ${tweak}")
  if(major GREATER 255 OR minor GREATER 255 OR tweak GREATER 999 OR build GREATER 65535)
    message(FATAL_ERROR "msi_version: ${version} has no MSI ProductVersion that orders it among the releases "
                        "(major and minor at most 255, tweak at most 999, patch * 1000 + tweak at most 65535)")
  endif()
  math(EXPR major "${major}")
  math(EXPR minor "${minor}")
  set(${out_var} "${major}.${minor}.${build}" PARENT_SCOPE)
endfunction()
