# What the Debian package carries besides the program (install component "doc", which `cmake --install` puts in
# place with the rest): the manual page KelvarinRepairIndexes(1) in English and in Dutch (man/nl/man1, which man
# shows under a Dutch locale or with -L nl), gzipped as Debian wants them, and in
# /usr/share/doc/kelvarin-repair-indexes the operator guide (README.md), the copyright file and the changelog; and
# lintian's overrides (packaging/debian/lintian-overrides).
find_program(KRI_GZIP gzip REQUIRED)
set(kri_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/kelvarin-repair-indexes")
# REPORTING BUGS: where KRI_BUG_REPORTS says (a web address, a mail address or a line of text), else whoever
# supports the installation; the page never invents an address.
set(kri_bug_reports "${KRI_BUG_REPORTS}")
string(REPLACE "\\" "\\e" kri_bug_reports "${kri_bug_reports}")
if(kri_bug_reports MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://[^ \t]+$")
  set(KRI_MAN_REPORTING_BUGS "Report bugs at\n.UR ${kri_bug_reports}\n.UE .")
  set(KRI_MAN_REPORTING_BUGS_NL "Meld fouten op\n.UR ${kri_bug_reports}\n.UE .")
elseif(kri_bug_reports MATCHES "^[^ \t@]+@[^ \t@]+$")
  set(KRI_MAN_REPORTING_BUGS "Report bugs to\n.MT ${kri_bug_reports}\n.ME .")
  set(KRI_MAN_REPORTING_BUGS_NL "Meld fouten aan\n.MT ${kri_bug_reports}\n.ME .")
elseif(NOT kri_bug_reports STREQUAL "")
  set(KRI_MAN_REPORTING_BUGS "Report bugs to:\n\\&${kri_bug_reports}")
  set(KRI_MAN_REPORTING_BUGS_NL "Meld fouten aan:\n\\&${kri_bug_reports}")
else()
  set(KRI_MAN_REPORTING_BUGS "Report bugs to whoever supports this installation: your system administrator, or the
vendor or support organisation from which your organisation obtained the program.")
  set(KRI_MAN_REPORTING_BUGS_NL "Meld fouten aan wie deze installatie ondersteunt: uw systeembeheerder, of de
leverancier of ondersteuningsorganisatie van wie uw organisatie het programma heeft gekregen.")
endif()
configure_file(docs/KelvarinRepairIndexes.1.in "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1" @ONLY)
configure_file(docs/KelvarinRepairIndexes.nl.1.in "${PROJECT_BINARY_DIR}/docs/nl/KelvarinRepairIndexes.1" @ONLY)
configure_file(packaging/debian/changelog.in "${PROJECT_BINARY_DIR}/docs/changelog" @ONLY)
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1.gz" "${PROJECT_BINARY_DIR}/docs/nl/KelvarinRepairIndexes.1.gz"
         "${PROJECT_BINARY_DIR}/docs/changelog.gz"
  COMMAND "${KRI_GZIP}" -9nfk "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1"
  COMMAND "${KRI_GZIP}" -9nfk "${PROJECT_BINARY_DIR}/docs/nl/KelvarinRepairIndexes.1"
  COMMAND "${KRI_GZIP}" -9nfk "${PROJECT_BINARY_DIR}/docs/changelog"
  DEPENDS "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1" "${PROJECT_BINARY_DIR}/docs/nl/KelvarinRepairIndexes.1"
          "${PROJECT_BINARY_DIR}/docs/changelog"
  COMMENT "Compressing the manual pages and the changelog")
add_custom_target(kri_docs ALL
  DEPENDS "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1.gz" "${PROJECT_BINARY_DIR}/docs/nl/KelvarinRepairIndexes.1.gz"
          "${PROJECT_BINARY_DIR}/docs/changelog.gz")
install(FILES "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT doc)
install(FILES "${PROJECT_BINARY_DIR}/docs/nl/KelvarinRepairIndexes.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/nl/man1" COMPONENT doc)
install(FILES README.md packaging/debian/copyright "${PROJECT_BINARY_DIR}/docs/changelog.gz"
        DESTINATION "${kri_doc_dir}" COMPONENT doc)
# lintian's overrides, each with its reason.
install(FILES packaging/debian/lintian-overrides DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        RENAME kelvarin-repair-indexes COMPONENT doc)
