/*
 * Fixes the repair templates to the ODBC recordset and connection, once without a journal and once
 * with one.
 */
#include "repair/repair_run.h"

#include "odbc/recordset.h"

void RunRepair(const ConnectionSettings& settings, ProgressView& view) {
  RunRepairWith<odbc::Recordset, odbc::Connection>(settings, view);
}

void RunRepair(const ConnectionSettings& settings, ProgressView& view, Journal& journal) {
  RunRepairWith<odbc::Recordset, odbc::Connection>(settings, view, journal);
}
