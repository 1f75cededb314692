# The Debian package: `cpack -G DEB` in a build folder makes
# kelvarin-repair-indexes_<version>_<arch>.deb from what `cmake --install`
# installs (the program, stripped; the desktop entry, the icons and the
# AppStream metainfo; the manual page, the operator guide, the copyright file
# and the changelog: packaging/debian_docs.cmake), under /usr. Its Depends are derived from the program's
# libraries by dpkg-shlibdeps; the ODBC drivers of the three databases the
# tool is tested on are Recommends, since a machine needs only the one of its
# own database. tests/e2e/deb_package_test.sh installs and removes it.

set(CPACK_PACKAGE_NAME kelvarin-repair-indexes)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kelvarin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Repair key columns of the Kelvarin database")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package holding every install component: the program and the desktop integration.
set(CPACK_DEB_COMPONENT_INSTALL OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvarin maintenance tools <kelvarin-tools@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsqliteodbc, odbc-postgresql, odbc-mariadb")
# The package's long description; CPack puts the summary above it.
set(CPACK_PACKAGE_DESCRIPTION "KelvarinRepairIndexes repairs the rows of a Kelvarin database whose key
column holds 0 or null, table by table over a fixed list of eleven tables,
through the ODBC data source Rodorivero, while one small window shows the
table in hand and a progress bar over its rows.")

# The program stripped as Debian strips it (dh_strip): without the .comment and .note sections, the compilers'
# version strings, which the program does not need. CPack's CPACK_STRIP_FILES and `cmake --install --strip` set
# CMAKE_INSTALL_DO_STRIP; this runs after the program's own install rule (ui/qt).
if(KRI_BUILD_QT)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      set(kri_program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/KelvarinRepairIndexes\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${kri_program}\"
                      RESULT_VARIABLE kri_rc)
      if(NOT kri_rc EQUAL 0)
        message(FATAL_ERROR \"${CMAKE_STRIP} --remove-section=.comment failed on \${kri_program}\")
      endif()
    endif()")
endif()

include(CPack)
