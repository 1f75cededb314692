#ifndef KRI_REPAIR_KEY_CHECK_H_
#define KRI_REPAIR_KEY_CHECK_H_

#include <cstdint>

#include "odbc/connection.h"
#include "odbc/recordset.h"
#include "repair/connection_settings.h"
#include "repair/index_list.h"
#include "repair/index_repair.h"

// What a run would do to one table. The counts are the row counts of the
// run's own two selections (ZeroKeySelection, NullKeySelection), so they
// are what a run selects, whatever the key column's type makes of "= 0".
struct KeyCount {
  enum class Selection { kNone, kZeroKeys, kNullKeys };
  std::int32_t zero_keys = 0;
  std::int32_t null_keys = 0;

  // The run's rule: the zero keys when there are any, else the null keys.
  Selection selection() const {
    if (zero_keys > 0) return Selection::kZeroKeys;
    return null_keys > 0 ? Selection::kNullKeys : Selection::kNone;
  }
  // A run writes every row it selects, also one whose source is 0 or null.
  std::int32_t rows_to_write() const { return zero_keys > 0 ? zero_keys : null_keys; }
};

// Where a check stands, told as it goes, so that what was counted is shown
// before an error ends it.
class CheckReport {
 public:
  virtual ~CheckReport() = default;
  // The connection is open; read_only says whether the driver or the
  // database took the read-only mode it was asked for.
  virtual void Connected(bool read_only) = 0;
  virtual void Counting(const IndexDefinition& index) = 0;
  virtual void Counted(const IndexDefinition& index, const KeyCount& count) = 0;
};

// Counts one table on an open connection: opens both selections, reads
// their row counts and closes them. Writes nothing.
template <class Recordset, class Connection>
KeyCount CountKeys(const IndexDefinition& index, Connection& connection) {
  KeyCount count;
  Recordset records;
  records.Open(ZeroKeySelection(index), connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  count.zero_keys = records.RecordCount();
  records.Close();
  records.Open(NullKeySelection(index), connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  count.null_keys = records.RecordCount();
  records.Close();
  return count;
}

// The check: one connection with settings, asked to be read-only, then each
// table of IndexList in run order, then Close. It sends no statement but
// SELECTs of its own (the data layer sets up the session as for a run: the
// engine's wait bounds). Any error leaves at once as an exception, as in a
// run; nothing has been written.
void CheckKeys(const ConnectionSettings& settings, CheckReport& report);

template <class Recordset, class Connection>
void CheckKeysWith(const ConnectionSettings& settings, CheckReport& report) {
  Connection connection;
  connection.Open(settings.DataSource, settings.UserName, settings.Password, odbc::kConnectUnspecified);
  report.Connected(connection.RequestReadOnly());
  for (const IndexDefinition& index : IndexList) {
    report.Counting(index);
    report.Counted(index, CountKeys<Recordset>(index, connection));
  }
  connection.Close();
}

#endif  // KRI_REPAIR_KEY_CHECK_H_
