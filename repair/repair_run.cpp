#include "repair/repair_run.h"

#include "odbc/recordset.h"

void RunRepair(const ConnectionSettings& settings, ProgressView& view) {
  RunRepairWith<odbc::Connection, odbc::Recordset>(settings, view);
}
