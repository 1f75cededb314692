#!/usr/bin/env bash
# Runs a command with the ODBC files of the test's slot on the test servers (KRI_TEST_SERVERS, as ctest gives it):
#
#   slot_odbc.sh FOLDER COMMAND...   ODBCSYSINI=$KRI_TEST_SERVERS/FOLDER, ODBCINI=that folder's odbc.ini
#
# The database tests' emulator under wine, whose odbc32 reads them from the environment wine started with.
folder=${1:?usage: slot_odbc.sh FOLDER COMMAND...}
shift
exec env ODBCSYSINI="${KRI_TEST_SERVERS:-}/$folder" ODBCINI="${KRI_TEST_SERVERS:-}/$folder/odbc.ini" "$@"
