# Debian's hardening flags for the native build, from dpkg-buildflags with every hardening feature on
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all; the environment's own DEB_BUILD_MAINT_OPTIONS and DEB_*FLAGS_* come
# after): _FORTIFY_SOURCE, the stack protector and clash protection, control-flow protection, format checks, and
# the linker's relro and bindnow. The build type keeps its own optimisation and debug information (-O and -g are
# left out of what dpkg-buildflags gives), as does the source path (-ffile-prefix-map is left out).
#
# On by default for an optimised native build where dpkg-buildflags is installed (the Debian package is made from
# such a build: packaging/debian.cmake); off for a Debug build (_FORTIFY_SOURCE needs optimisation) and for the
# sanitizer build, where these flags would only get in the sanitizers' way.
find_program(KRI_DPKG_BUILDFLAGS dpkg-buildflags)
set(kri_buildflags_default OFF)
if(KRI_DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING AND NOT KRI_SANITIZE
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(kri_buildflags_default ON)
endif()
option(KRI_DEBIAN_BUILDFLAGS "Compile and link with Debian's hardening flags (dpkg-buildflags)" ${kri_buildflags_default})
if(NOT KRI_DEBIAN_BUILDFLAGS)
  return()
endif()
if(NOT KRI_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "KRI_DEBIAN_BUILDFLAGS is on, but dpkg-buildflags is not installed (package dpkg-dev)")
endif()
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  message(FATAL_ERROR "KRI_DEBIAN_BUILDFLAGS needs an optimised build type (_FORTIFY_SOURCE does nothing without "
                      "optimisation), not '${CMAKE_BUILD_TYPE}': configure with -DKRI_DEBIAN_BUILDFLAGS=OFF")
endif()

# kri_buildflags(KIND VAR): dpkg-buildflags --get KIND, as a list, without -O, -g and the prefix maps.
function(kri_buildflags kind var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${KRI_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${rc})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*|fmacro-prefix-map=.*)$")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()
kri_buildflags(CPPFLAGS kri_cppflags)
kri_buildflags(CXXFLAGS kri_cxxflags)
kri_buildflags(LDFLAGS kri_ldflags)
add_compile_options(${kri_cppflags} ${kri_cxxflags})
add_link_options(${kri_ldflags})
message(STATUS "Debian's build flags: ${kri_cppflags} ${kri_cxxflags}; linker: ${kri_ldflags}")
