# What the Debian package carries besides the program (install component "doc", which `cmake --install` puts in
# place with the rest): the manual page KelvarinRepairIndexes(1), gzipped as Debian wants it, and in
# /usr/share/doc/kelvarin-repair-indexes the operator guide (README.md), the copyright file and the changelog.
find_program(KRI_GZIP gzip REQUIRED)
set(kri_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/kelvarin-repair-indexes")
configure_file(docs/KelvarinRepairIndexes.1.in "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1" @ONLY)
configure_file(packaging/debian/changelog.in "${PROJECT_BINARY_DIR}/docs/changelog" @ONLY)
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1.gz" "${PROJECT_BINARY_DIR}/docs/changelog.gz"
  COMMAND "${KRI_GZIP}" -9nfk "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1"
  COMMAND "${KRI_GZIP}" -9nfk "${PROJECT_BINARY_DIR}/docs/changelog"
  DEPENDS "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1" "${PROJECT_BINARY_DIR}/docs/changelog"
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(kri_docs ALL
  DEPENDS "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1.gz" "${PROJECT_BINARY_DIR}/docs/changelog.gz")
install(FILES "${PROJECT_BINARY_DIR}/docs/KelvarinRepairIndexes.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT doc)
install(FILES README.md packaging/debian/copyright "${PROJECT_BINARY_DIR}/docs/changelog.gz"
        DESTINATION "${kri_doc_dir}" COMPONENT doc)
