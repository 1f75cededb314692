#ifndef KRI_REPAIR_REPAIR_RUN_H_
#define KRI_REPAIR_REPAIR_RUN_H_

#include "odbc/connection.h"
#include "repair/connection_settings.h"
#include "repair/index_list.h"
#include "repair/index_repair.h"
#include "repair/journal.h"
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
// The same, recorded in journal: the driver once connected, each table, each
// row written, and the end record "finished" once every table is done. On
// an error the end record is the caller's to write, with its report.
void RunRepair(const ConnectionSettings& settings, ProgressView& view, Journal& journal);

// RunRepair over any data layer with the same interface (see RepairIndex).
template <class Recordset, class Connection, class Recorder = NoJournal>
void RunRepairWith(const ConnectionSettings& settings, ProgressView& view, Recorder& recorder) {
  constexpr bool kRecorded = !std::is_same_v<Recorder, NoJournal>;
  {
    Connection connection;
    connection.Open(settings.DataSource, settings.UserName, settings.Password, odbc::kConnectUnspecified);
    if constexpr (kRecorded) recorder.Connected(connection.Driver(), connection.Database());
    for (const IndexDefinition& index : IndexList) RepairIndex<Recordset>(index, connection, view, recorder);
    connection.Close();
  }
  if constexpr (kRecorded) recorder.End(Journal::Outcome::kFinished, kFinishText);
  view.ShowIndexName(kFinishText);
  view.ResetProgress();
  view.PumpEvents();
}

template <class Recordset, class Connection>
void RunRepairWith(const ConnectionSettings& settings, ProgressView& view) {
  NoJournal none;
  RunRepairWith<Recordset, Connection>(settings, view, none);
}

#endif  // KRI_REPAIR_REPAIR_RUN_H_
