#ifndef KRI_REPAIR_INDEX_REPAIR_H_
#define KRI_REPAIR_INDEX_REPAIR_H_

#include <cstdint>
#include <string>
#include <type_traits>

#include "odbc/recordset.h"
#include "repair/index_list.h"
#include "repair/journal.h"
#include "repair/progress_view.h"

// "select Id,DocId from tblDocument Where DocId = 0  ": the rows whose key is
// 0. The names go in as they stand; they come from IndexList alone.
std::string ZeroKeySelection(const IndexDefinition& index);
// "select Id,DocId from tblDocument Where DocId is null".
std::string NullKeySelection(const IndexDefinition& index);

// Repairs the key column of one table on the run's open connection, which
// it borrows and neither closes nor replaces. Selects the rows whose key is
// 0 or, only when there are none, the rows whose key is null, and gives each
// one's key the value of its source column, saving each row at once by
// itself. The source value is not looked at: a 0 or a null is written like
// any other value.
//
// Pending window events are processed once, at the start, before the
// selection opens. Any error leaves at once; the record set is then released
// without a Close, and rows saved before stay saved.
//
// Written over the record-set interface (Open, RecordCount, Eof, Fields,
// Update, MoveNext, Close) so that a scripted stand-in can play a data layer
// that no real driver can be made to be.
//
// With a Journal as recorder, each table's selection and every row are
// recorded: its intent before its Update, then, after it, the row written
// or, where the row held its new key already, the row found so (not counted
// as written); a recorder's error leaves like any other, before the row's
// Update or before the next row.
template <class Recordset, class Connection, class Recorder>
void RepairIndex(const IndexDefinition& index, Connection& connection, ProgressView& view, Recorder& recorder) {
  constexpr bool kRecorded = !std::is_same_v<Recorder, NoJournal>;
  view.ShowIndexName(std::string(index.TableName));
  view.ResetProgress();
  view.PumpEvents();

  Recordset records;
  std::string selection = ZeroKeySelection(index);
  records.Open(selection, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  if (records.RecordCount() == 0) {
    records.Close();
    selection = NullKeySelection(index);
    records.Open(selection, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  }
  if constexpr (kRecorded) recorder.BeginTable(index, selection, records);
  std::int64_t written = 0;
  if (records.RecordCount() > 0) {
    view.SetProgressRange(records.RecordCount());
    // Looked up once: the fields stay the same for the whole selection.
    auto& fields = records.Fields();
    auto& key = fields.Item(index.KeyColumn);
    auto& source = fields.Item(index.SourceColumn);
    while (!records.Eof()) {
      // The bar reads n while the n-th row is written.
      view.AdvanceProgress();
      if constexpr (kRecorded) {
        const odbc::Value old_key = key.Value();
        key.SetValue(source);
        const odbc::Value new_key = key.Value();
        // In the journal before the row is written: a run killed at any
        // moment leaves every row it wrote in its journal.
        recorder.Intent(records, old_key, new_key);
        records.Update();
        if (records.UpdateFoundValuesHeld()) {
          // Another session gave it this key: not this run's to undo.
          recorder.Held(records, old_key, new_key);
        } else {
          recorder.Row(records, old_key, new_key);
          ++written;
        }
      } else {
        key.SetValue(source);
        records.Update();
        ++written;
      }
      // The row is saved here, by itself.
      records.MoveNext();
    }
  }
  if constexpr (kRecorded) recorder.EndTable(written);
  records.Close();
}

template <class Recordset, class Connection>
void RepairIndex(const IndexDefinition& index, Connection& connection, ProgressView& view) {
  NoJournal none;
  RepairIndex<Recordset>(index, connection, view, none);
}

#endif  // KRI_REPAIR_INDEX_REPAIR_H_
