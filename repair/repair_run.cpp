/*
 * Both overloads run the templated repair on the ODBC connection and recordset; the second also
 * passes a journal.
 */
#include "repair/repair_run.h"

#include "odbc/recordset.h"

void RunRepair(const ConnectionSettings& settings, ProgressView& view) {
  RunRepairWith<odbc::Connection, odbc::Recordset>(settings, view);
}

void RunRepair(const ConnectionSettings& settings, ProgressView& view, Journal& journal) {
  RunRepairWith<odbc::Connection, odbc::Recordset>(settings, view, journal);
}
