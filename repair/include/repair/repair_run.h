#ifndef KRI_REPAIR_REPAIR_RUN_H_
#define KRI_REPAIR_REPAIR_RUN_H_

#include "odbc/connection.h"
#include "repair/connection_settings.h"
#include "repair/index_list.h"
#include "repair/index_repair.h"
#include "repair/progress_view.h"

// The text the window shows once a run has repaired every table.
inline constexpr const char* kFinishText = "Alles afgehandeld";

// One complete repair: opens one connection with settings, repairs the
// tables of IndexList in order, closes the connection and shows the finish
// text. Any error leaves at once as an exception (odbc::Error from the data
// layer, or whatever the view throws); the connection is then released
// without a Close, rows saved before stay saved, and the tables after it are
// not touched. No transaction spans the rows.
void RunRepair(const ConnectionSettings& settings, ProgressView& view);

// RunRepair over any data layer with the same interface (see RepairIndex).
template <class Connection, class Recordset>
void RunRepairWith(const ConnectionSettings& settings, ProgressView& view) {
  {
    Connection connection;
    connection.Open(settings.DataSource, settings.UserName, settings.Password, odbc::kConnectUnspecified);
    for (const IndexDefinition& index : IndexList) RepairIndex<Recordset>(index, connection, view);
    connection.Close();
  }
  view.ShowIndexName(kFinishText);
  view.ResetProgress();
  view.PumpEvents();
}

#endif  // KRI_REPAIR_REPAIR_RUN_H_
