#ifndef KRI_REPAIR_INDEX_REPAIR_H_
#define KRI_REPAIR_INDEX_REPAIR_H_

#include <string>

#include "odbc/recordset.h"
#include "repair/index_list.h"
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
template <class Recordset, class Connection>
void RepairIndex(const IndexDefinition& index, Connection& connection, ProgressView& view) {
  view.ShowIndexName(std::string(index.TableName));
  view.ResetProgress();
  view.PumpEvents();

  Recordset records;
  records.Open(ZeroKeySelection(index), connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  if (records.RecordCount() == 0) {
    records.Close();
    records.Open(NullKeySelection(index), connection, odbc::kOpenKeyset, odbc::kLockOptimistic,
                 odbc::kCmdUnspecified);
  }
  if (records.RecordCount() > 0) {
    view.SetProgressRange(records.RecordCount());
    // Looked up once: the fields stay the same for the whole selection.
    auto& fields = records.Fields();
    auto& key = fields.Item(index.KeyColumn);
    auto& source = fields.Item(index.SourceColumn);
    while (!records.Eof()) {
      // The bar reads n while the n-th row is written.
      view.AdvanceProgress();
      key.SetValue(source);
      records.Update();
      // The row is saved here, by itself.
      records.MoveNext();
    }
  }
  records.Close();
}

#endif  // KRI_REPAIR_INDEX_REPAIR_H_
