# Stands in for a check whose program was not found at configure time, so
# that the check fails with a reason instead of silently not running.
message(FATAL_ERROR "${TOOL} was not found when the build was configured; install ${PACKAGE}")
